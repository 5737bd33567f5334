/*
 * Draws a row of joined buttons and keeps one index as the choice. A click reaches
 * setCurrentIndex() through the button group, an arrow key through keyPressEvent(), and code calls
 * it directly, so the index changes and the signal is sent in that one place. The buttons paint
 * themselves as parts of one outline, while the picker paints just the focus ring around them.
 */
#include "ui/common/SegmentedPicker.h"

#include "ui/common/AccessibleElement.h"
#include "ui/common/ClickingButtonAccessible.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {
// One segment: the chosen one filled with the highlight colour, the others
// on the button colour, all inside one outline.
class Segment : public QToolButton {
public:
    Segment(bool first, bool last, QWidget* parent) : QToolButton(parent), m_first(first), m_last(last) {
        // A screen reader's toggle chooses the segment as a click does.
        useClickingAccessible(this);
    }

    QSize sizeHint() const override {
        // Room around the text: a title of 60 by 16 asks for 84 by 26.
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        return {text.width() + 24, text.height() + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette p = palette();
        // Half a pixel in, so the outline one pixel wide falls on whole pixels.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        const double radius = 5;
        // Round only the outer corners of the row.
        path.addRoundedRect(r.adjusted(m_first ? 0 : -radius * 2, 0, m_last ? 0 : radius * 2, 0), radius, radius);
        // Cuts off the inner sides pushed outwards above. A middle segment 100 wide has its path
        // run from -9.5 to 109.5, so its rounded corners lie outside and its visible edges are
        // straight.
        painter.setClipRect(rect());
        QColor fill = isChecked() ? p.color(QPalette::Highlight) : p.color(QPalette::Button);
        if (!isChecked() && underMouse()) fill = fill.lighter(106);
        if (isDown()) fill = fill.darker(110);
        painter.setPen(QPen(p.color(QPalette::Mid), 1));
        painter.setBrush(fill);
        painter.drawPath(path);
        // The left side of the path was clipped away, so the divider is drawn here, by the
        // right-hand neighbour alone, and is not doubled.
        if (!m_first) painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(isChecked() ? p.color(QPalette::HighlightedText) : p.color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_first;
    bool m_last;
};
}  // namespace

// A `current` outside the titles checks no segment, and the arrow keys are ignored until a click
// or setCurrentIndex() makes a choice.
SegmentedPicker::SegmentedPicker(const QStringList& titles, int current, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_current(current) {
    setFocusPolicy(Qt::StrongFocus);
    // The segments stay the row's children for the screen reader: their names
    // and checked state are how it learns the choices and the chosen one.
    AccessibleElement::install(this, QAccessible::PageTabList, false);
    auto* row = new QHBoxLayout(this);
    // Room for the focus ring drawn around the segments.
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new Segment(i == 0, i == titles.size() - 1, this);
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setChecked(i == current);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The id is the index in m_buttons, so idClicked can go straight to setCurrentIndex().
        m_group->addButton(button, i);
        m_buttons.append(button);
        row->addWidget(button);
    }
    m_group->setExclusive(true);
    // idClicked comes from clicks, not from setChecked(), so the call in setCurrentIndex() does
    // not come back here.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::setCurrentIndex);
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    m_buttons[index]->setChecked(true);
    if (index == m_current) return;
    // Stored before the signal, so that a slot reading currentIndex() gets the new value.
    m_current = index;
    emit currentIndexChanged(index);
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const bool left = event->key() == Qt::Key_Left;
    const bool right = event->key() == Qt::Key_Right;
    // The keypad modifier is let through because macOS sets it for the arrow keys. With other
    // modifiers the event is ignored and passes to the parent.
    if ((!left && !right) || event->modifiers() & ~Qt::KeypadModifier || count() == 0 || m_current < 0 ||
        m_current >= count()) {
        event->ignore();
        return;
    }
    const int n = count();
    // Adding n keeps the left step from going negative: of 3 segments, Left from 0 gives (0 + 3 -
    // 1) % 3 = 2, and Right from 2 gives 3 % 3 = 0.
    setCurrentIndex(left ? (m_current + n - 1) % n : (m_current + 1) % n);
    event->accept();
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    // A pen 2 wide centred 1 inside the edge covers the outer 2 pixels, within the row's margin of
    // 3, so the segments do not cover the ring.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
}

// The ring depends on hasFocus() at painting time, so gaining and losing focus both ask for a
// repaint.
void SegmentedPicker::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void SegmentedPicker::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
