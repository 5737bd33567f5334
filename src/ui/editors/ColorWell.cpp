/*
 * Paints a colour swatch on a tool button and lets the user choose or clear the colour. A choice
 * in the dialog is only signalled: the swatch changes once the owner calls `setColorHex`. Clearing
 * works the other way round, emptying the well first and signalling afterwards.
 */
#include "ui/editors/ColorWell.h"

#include "core/model/ColorHex.h"
#include "ui/editors/EditorAccessibility.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

ColorWell::ColorWell(QWidget* parent) : QToolButton(parent) {
    EditorAccessibility::install(this, QAccessible::Button);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColorHex(const std::optional<QString>& hex) {
    m_hex = hex;
    // There is no clear button until `withClearButton` has run.
    if (m_clear) m_clear->setVisible(hex.has_value());
    update();
}

QColor ColorWell::shownColor() const { return m_hex ? colorFromHex(*m_hex) : QColor(); }

QWidget* ColorWell::withClearButton() {
    // The row takes the well's present parent, so this must come before the well is moved into the
    // row.
    auto* row = new QWidget(parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    setParent(row);
    layout->addWidget(this);
    m_clear = new QToolButton(row);
    m_clear->setObjectName(QStringLiteral("clearColor"));
    m_clear->setText(tr("No Colour"));
    m_clear->setToolTip(tr("Use no colour"));
    m_clear->setAccessibleName(tr("No Colour"));
    m_clear->setAutoRaise(true);
    layout->addWidget(m_clear);
    m_clear->setVisible(m_hex.has_value());
    connect(m_clear, &QToolButton::clicked, this, [this] {
        setColorHex(std::nullopt);
        // Clearing has just hidden the button that was clicked, so the keyboard focus is put on
        // the well.
        setFocus(Qt::OtherFocusReason);
        emit colorCleared();
    });
    return row;
}

void ColorWell::openDialog() {
    auto* dialog = new QColorDialog(m_hex ? shownColor() : palette().color(QPalette::WindowText), this);
    dialog->setObjectName(QStringLiteral("columnColorDialog"));
    // `open` returns at once, so the dialog deletes itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("Column Colour"));
    connect(dialog, &QColorDialog::colorSelected, this, &ColorWell::colorChosen);
    dialog->open();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // With text and icon emptied, the style draws only the button itself.
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 44 by 24 button leaves a swatch of 33 by 13; the half pixels centre the thin outline on
    // whole pixels.
    const QRectF swatch = QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5);
    QPainterPath path;
    path.addRoundedRect(swatch, 3, 3);
    if (m_hex) {
        painter.fillPath(path, shownColor());
    } else {
        // No colour: an empty swatch struck through, as colour pickers show it.
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.save();
        // The clip keeps the stroke inside the rounded corners, and `restore` lifts it before the
        // outline is drawn.
        painter.setClipPath(path);
        painter.setPen(QPen(QColor(0xd9, 0x30, 0x25), 1.5));
        painter.drawLine(swatch.bottomLeft(), swatch.topRight());
        painter.restore();
    }
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}
