/*
 * Builds a scroll area with a heading over a framed column of rows, then replaces those rows as a
 * whole on request. build must come before rebuild, since it creates m_rowsLayout and sets
 * m_separators; buildSheet calls build itself and adds the buttons beneath. Rows come from the
 * caller's `make` function and are tracked in m_rows, which the typed lookups in the header read.
 */
#include "ui/editors/EditorRowList.h"

#include "platform/IconMap.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorListRow.h"
#include "ui/editors/EditorStyle.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The scroll area is a child of `owner` but is not placed in any layout here; the caller does that
// with the returned pointer.
QScrollArea* EditorRowList::build(QWidget* owner, const Look& look) {
    m_separators = look.settingsPane;
    auto* scroll = new QScrollArea(owner);
    if (!look.scrollName.isEmpty()) scroll->setObjectName(look.scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (!look.accessibleName.isEmpty()) {
        scroll->setAccessibleName(look.accessibleName);
        scroll->setAccessibleDescription(look.accessibleDescription);
    }
    auto* list = new QWidget(scroll);
    if (!look.rowsName.isEmpty()) list->setObjectName(look.rowsName);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(look.margins);
    listLayout->setSpacing(0);
    // The role goes on before the text: setting text may already build Qt's own element.
    QLabel* header = EditorStyle::label({}, list);
    if (look.settingsPane) EditorAccessibility::install(header, QAccessible::Heading);
    header->setText(look.heading);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setFont(EditorStyle::semibold(owner->font()));
    if (look.settingsPane) header->setAccessibleName(look.heading);
    listLayout->addWidget(header);
    listLayout->addSpacing(6);
    auto* rowsFrame = new QFrame(list);
    if (look.settingsPane) rowsFrame->setObjectName(QStringLiteral("rowsFrame"));
    rowsFrame->setFrameShape(QFrame::StyledPanel);
    rowsFrame->setAutoFillBackground(true);
    // The frame fills itself with the Base role, so the rows appear on the list colour instead of
    // the window colour.
    rowsFrame->setBackgroundRole(QPalette::Base);
    m_rowsLayout = new QVBoxLayout(rowsFrame);
    m_rowsLayout->setContentsMargins(4, 4, 4, 4);
    m_rowsLayout->setSpacing(0);
    listLayout->addWidget(rowsFrame);
    // The resizable scroll area stretches the list to the viewport; this takes up the surplus so
    // that a few rows stay at the top.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QPushButton* EditorRowList::buildSheet(QDialog* sheet, const SheetLook& look) {
    sheet->setObjectName(look.objectName);
    sheet->setWindowTitle(look.title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(500, 400);
    sheet->setAccessibleName(look.title);
    sheet->setAccessibleDescription(look.description);

    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    // The values follow the field order of Look: heading, margins, settingsPane off, then four
    // empty names. Changing that order means changing this line. The stretch of 1 gives the list
    // all extra height, keeping the buttons at the bottom.
    outer->addWidget(build(sheet, {look.heading, QMargins(16, 16, 16, 8), false, {}, {}, {}, {}}), 1);

    QPushButton* add = button(look.addText, look.addName, {}, {}, sheet);
    const QColor blue = EditorStyle::accentBlue(sheet->palette());
    add->setIcon(IconMap::shared().icon(QStringLiteral("plus.circle.fill"), blue));
    QColor tint = blue;
    tint.setAlphaF(0.10);
    // HexArgb writes the alpha byte first, the form a Qt style sheet reads as #AARRGGBB. The
    // background is thus a tenth as strong as the icon's blue.
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; padding: 8px; }")
                           .arg(tint.name(QColor::HexArgb)));
    auto* buttonBox = new QVBoxLayout;
    buttonBox->setContentsMargins(16, 0, 16, 16);
    buttonBox->addWidget(add);
    buttonBox->addWidget(EditorStyle::doneButtons(sheet));
    outer->addLayout(buttonBox);
    return add;
}

// `make` must parent each row to the frame it is given, because rows recognise drops from their
// own list by that parent. A count of 0 leaves the frame empty.
void EditorRowList::rebuild(qsizetype count,
                            const std::function<EditorListRow*(qsizetype index, QWidget* frame)>& make) {
    // The row that started this change may still be on the stack: old rows go later.
    for (EditorListRow* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        row->retire();
    }
    // Cleared before `make` runs, so a lookup from there cannot return a retired row.
    m_rows.clear();
    QWidget* rowsFrame = m_rowsLayout->parentWidget();
    for (qsizetype i = 0; i < count; ++i) {
        // Lines go between rows only: three rows get two lines, and a single row none.
        if (i > 0 && m_separators) {
            auto* line = new QFrame(rowsFrame);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setObjectName(QStringLiteral("rowSeparator"));
            line->setStyleSheet(QStringLiteral("color: palette(mid);"));
            m_rowsLayout->addWidget(line);
            // Lines are not tracked in m_rows, so each is tied to the row above it. With rows A, B
            // and C, the first line goes when A is destroyed and the second when B is.
            QObject::connect(m_rows.constLast(), &QObject::destroyed, line, &QObject::deleteLater);
        }
        EditorListRow* row = make(i, rowsFrame);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

QPushButton* EditorRowList::button(const QString& text, const QString& objectName, const QString& accessibleName,
                                   const QString& description, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // An empty accessible name also skips the description, and Qt then reads out the button's
    // text. buildSheet relies on this for its add button.
    if (!accessibleName.isEmpty()) {
        button->setAccessibleName(accessibleName);
        button->setAccessibleDescription(description);
    }
    button->setAutoDefault(false);
    return button;
}
