/*
 * Keeps the edited name and colour in m_name and m_colorHex and builds the dialog's widgets around
 * them. startForm has to run first, because the row and button builders add to the m_grid and
 * m_outer it creates. Typing writes m_name and then calls the subclass's validateName, while the
 * colour well reports through chooseColor or empties m_colorHex. The buttons get no connections
 * here; a subclass reaches them through m_cancel and m_save.
 */
#include "ui/editors/EditorForm.h"

#include "core/model/ColorHex.h"
#include "ui/editors/ColorWell.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EditorForm::EditorForm(const QString& name, const std::optional<QString>& colorHex, const SheetLook& sheet,
                       QWidget* parent)
    : QDialog(parent), m_name(name), m_colorHex(colorHex) {
    setObjectName(sheet.objectName);
    setWindowTitle(sheet.title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheet.size);
}

// The grid is nested in m_outer, so whatever is added to m_outer later, such as the buttons, lands
// under all the rows. Column 1 takes the spare width.
QGridLayout* EditorForm::startForm(const QMargins& margins, int spacing) {
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(margins);
    m_outer->setSpacing(spacing);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(10);
    m_grid->setColumnMinimumWidth(0, 100);
    m_grid->setColumnStretch(1, 1);
    m_outer->addLayout(m_grid);
    return m_grid;
}

QLabel* EditorForm::rowLabel(const QString& text) {
    QLabel* l = EditorStyle::label(text, this);
    l->setFont(EditorStyle::semibold(font()));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(100);
    return l;
}

// The font derives from the dialog's own font, not from that of `parent`, so captions match
// wherever they are placed.
QLabel* EditorForm::message(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* l = EditorStyle::label(text, parent);
    l->setObjectName(objectName);
    l->setFont(EditorStyle::caption(font()));
    l->setWordWrap(true);
    return l;
}

// Field and message share one cell, which keeps the message directly under the field in column 1.
// Nothing is validated here: m_isNameValid keeps its value until validateName runs.
void EditorForm::addNameRow(const NameLook& look) {
    auto* nameCell = new QWidget(this);
    auto* nameBox = new QVBoxLayout(nameCell);
    nameBox->setContentsMargins(0, 0, 0, 0);
    nameBox->setSpacing(2);
    m_nameField = new QLineEdit(m_name, nameCell);
    m_nameField->setObjectName(QStringLiteral("name"));
    m_nameField->setPlaceholderText(look.placeholder);
    m_nameField->setMinimumWidth(look.minimumWidth);
    m_nameField->setAccessibleName(look.placeholder);
    if (!look.description.isEmpty()) m_nameField->setAccessibleDescription(look.description);
    m_nameMessage = message(look.message, QStringLiteral("nameMessage"), nameCell);
    if (!look.messageName.isEmpty()) {
        m_nameMessage->setAccessibleName(look.messageName);
        m_nameMessage->setAccessibleDescription(look.messageDescription);
    }
    nameBox->addWidget(m_nameField);
    nameBox->addWidget(m_nameMessage);
    QLabel* nameLabel = rowLabel(QStringLiteral("Name:"));
    nameLabel->setBuddy(m_nameField);
    // Top alignment holds the label beside the field; centred, it would slide down as the message
    // below wraps to more lines.
    m_grid->addWidget(nameLabel, 0, 0, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(nameCell, 0, 1);
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // leaves m_name as it was. m_name is stored first because isFreeName reads it, not the field.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_name = text;
        validateName();
    });
}

void EditorForm::addColorRow(int row, const QString& accessibleName, const QString& description, bool labelled) {
    m_colorWell = new ColorWell(this);
    m_colorWell->setObjectName(QStringLiteral("color"));
    m_colorWell->setAccessibleName(accessibleName);
    if (!description.isEmpty()) m_colorWell->setAccessibleDescription(description);
    // The stored colour is shown before the signals are connected, so this initial set cannot come
    // back as a user's choice.
    m_colorWell->setColorHex(m_colorHex);
    QLabel* colorLabel = rowLabel(QStringLiteral("Color:"));
    if (labelled) colorLabel->setBuddy(m_colorWell);
    m_grid->addWidget(colorLabel, row, 0);
    m_grid->addWidget(m_colorWell->withClearButton(), row, 1, Qt::AlignLeft);
    connect(m_colorWell, &ColorWell::colorChosen, this, &EditorForm::chooseColor);
    // An empty optional means no colour, which is distinct from any chosen value.
    connect(m_colorWell, &ColorWell::colorCleared, this, [this] { m_colorHex.reset(); });
}

void EditorForm::addButtons(bool withRoles) {
    // Return in a field must move focus, never press one of them.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Roles go on before the texts: setting a text may already build Qt's own element.
    m_cancel = withRoles ? new EditorButton(this) : new QPushButton(this);
    m_save = withRoles ? new EditorButton(this) : new QPushButton(this);
    for (QPushButton* b : {m_cancel, m_save}) {
        if (withRoles) EditorAccessibility::install(b, QAccessible::Button);
        // Push buttons in a dialog are auto-default unless told otherwise, and QDialog clicks such
        // a button on Return.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save->setText(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("save"));
    m_outer->addLayout(buttons);
}

// An invalid colour, which is what a cancelled QColorDialog yields, leaves the stored one alone.
// Otherwise the well is set again from the stored text, so both show the same value.
void EditorForm::chooseColor(const QColor& color) {
    if (!color.isValid()) return;
    m_colorHex = colorToHex(color);
    m_colorWell->setColorHex(m_colorHex);
}

void EditorForm::applyColours() {
    // Starting from the dialog's palette keeps the label's other roles in step with the theme at
    // each call.
    QPalette red = palette();
    red.setColor(QPalette::WindowText, EditorStyle::errorRed(palette()));
    m_nameMessage->setPalette(red);
}

void EditorForm::changeEvent(QEvent* event) {
    // A palette change can arrive before addNameRow has created the message, hence the null check.
    if (event->type() == QEvent::PaletteChange && m_nameMessage) applyColours();
    QDialog::changeEvent(event);
}
