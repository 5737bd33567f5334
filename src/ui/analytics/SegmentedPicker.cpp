/*
 * A row of exclusive buttons that acts as a single control with one focus stop. Clicks and arrow
 * keys both end in setCurrentIndex(), which alone changes the current index after construction and
 * signals the change.
 */
#include "ui/analytics/SegmentedPicker.h"

#include "ui/analytics/AccessibleElement.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

SegmentedPicker::SegmentedPicker(const QStringList& titles, int current, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_current(current) {
    setFocusPolicy(Qt::StrongFocus);
    AccessibleElement::install(this, QAccessible::PageTabList, true);
    auto* row = new QHBoxLayout(this);
    // Room for the focus ring drawn around the segments.
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setChecked(i == current);
        // The buttons never take focus, so the arrow keys reach the picker's own key handler.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The button's id is its index, which lets idClicked connect directly to
        // setCurrentIndex().
        m_group->addButton(button, i);
        m_buttons.append(button);
        row->addWidget(button);
    }
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::setCurrentIndex);
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    // Checking a button from code does not emit idClicked, so this does not call itself again.
    m_buttons[index]->setChecked(true);
    if (index == m_current) return;
    m_current = index;
    emit currentIndexChanged(index);
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const bool left = event->key() == Qt::Key_Left;
    const bool right = event->key() == Qt::Key_Right;
    // Arrow keys may carry the keypad modifier, so that one is allowed; other modifiers leave the
    // key to the parent.
    if ((!left && !right) || event->modifiers() & ~Qt::KeypadModifier || count() == 0 || m_current < 0 ||
        m_current >= count()) {
        event->ignore();
        return;
    }
    const int n = count();
    // Wraps at both ends: of 3 segments, Left from 0 gives (0 + 3 - 1) % 3 = 2.
    setCurrentIndex(left ? (m_current + n - 1) % n : (m_current + 1) % n);
    event->accept();
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the ring inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
}

void SegmentedPicker::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void SegmentedPicker::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
