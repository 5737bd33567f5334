/*
 * Builds a scrolling column of mode buttons and keeps their highlight in step with one stored
 * mode. A click goes through setSelectedMode and then emits modeChosen, while a direct call to
 * setSelectedMode moves the highlight without a signal.
 */
#include "ui/app/ViewModeSidebar.h"

#include "ui/app/ViewModeButton.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

ViewModeSidebar::ViewModeSidebar(ViewMode selectedMode, QWidget* parent) : QWidget(parent), m_selected(selectedMode) {
    setObjectName(QStringLiteral("viewModeSidebar"));
    setAccessibleName(QStringLiteral("View modes"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's size, which gives the stretch below the buttons spare
    // height to take up.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The buttons are the Tab stops, not the unnamed area that holds them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* column = new QWidget(scroll);
    auto* buttons = new QVBoxLayout(column);
    buttons->setContentsMargins(16, 8, 16, 8);
    buttons->setSpacing(4);
    for (ViewMode mode : allViewModes()) {
        auto* button = new ViewModeButton(mode, column);
        button->setSelected(mode == m_selected);
        connect(button, &ViewModeButton::clicked, this, [this, mode] {
            // The selection is updated before the signal, so a slot that reads selectedMode()
            // already gets the new mode.
            setSelectedMode(mode);
            emit modeChosen(mode);
        });
        buttons->addWidget(button, 0, Qt::AlignHCenter);
        m_buttons.append(button);
    }
    buttons->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll, 1);
    // This comes to 93: the button's fixed 60, the column's two side margins of 16 and one more
    // pixel. The numbers are repeated here, so they must change together.
    setFixedWidth(60 + 2 * 16 + 1);
}

void ViewModeSidebar::setSelectedMode(ViewMode mode) {
    // A mode without a button is still stored, but then no button stays highlighted.
    m_selected = mode;
    for (ViewModeButton* button : m_buttons) button->setSelected(button->mode() == mode);
}

ViewModeButton* ViewModeSidebar::button(ViewMode mode) const {
    for (ViewModeButton* b : m_buttons)
        if (b->mode() == mode) return b;
    return nullptr;
}

void ViewModeSidebar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(width() - 1, 0, width() - 1, height());
}
