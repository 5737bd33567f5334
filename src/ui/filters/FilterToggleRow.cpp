/*
 * Turns mouse clicks, key presses and screen-reader actions on a row into one signal,
 * toggleRequested, and paints the state the owner sets in return. The owner is expected to change
 * its filter on that signal and then call setSelected and setCount, which refresh the accessible
 * texts and the picture. Key press, key release and focus loss share m_heldKey and m_released, so
 * that a held key toggles once. Painting reads the checked state, hover, focus and the Look, and
 * changes none of them.
 */
#include "ui/filters/FilterToggleRow.h"

#include "platform/Announcer.h"
#include "platform/IconMap.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// A toggle button whose value is its task count and whose checked state is
// the filter's, so a screen reader hears "Remove filter for Home, 3 tasks, checked".
class RowElement : public QAccessibleWidget {
public:
    explicit RowElement(FilterToggleRow* row) : QAccessibleWidget(row, QAccessible::CheckBox) {}
    // The cast holds because rowFactory builds a RowElement only for an object that qobject_cast
    // has matched.
    FilterToggleRow* row() const { return static_cast<FilterToggleRow*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return row()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = row()->isChecked();
        s.selected = row()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override {
        // Emits the same signal as a click, so the checked state is still left to the owner; a
        // disabled row ignores the action.
        if ((name == pressAction() || name == toggleAction()) && row()->isEnabled()) emit row()->toggleRequested();
    }
};

// Qt asks about objects of other classes here too; null leaves them to the other factories.
QAccessibleInterface* rowFactory(const QString&, QObject* object) {
    if (auto* row = qobject_cast<FilterToggleRow*>(object)) return new RowElement(row);
    return nullptr;
}

QColor secondary(const QPalette& palette) { return FilterToggleRow::secondaryColor(palette); }

}  // namespace

FilterToggleRow::FilterToggleRow(QString id, QString title, QString description, Look look, QWidget* parent)
    : QAbstractButton(parent), m_id(std::move(id)), m_title(std::move(title)), m_description(std::move(description)),
      m_look(std::move(look)) {
    // The static initializer runs once, when the first row is built, and that one factory serves
    // the rows built later as well.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("filterRow_%1").arg(m_id));
    // setChecked does nothing on a button that is not checkable, so setSelected depends on this.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // nextCheckState is empty, so the click gets here with the checked state untouched.
    connect(this, &QAbstractButton::clicked, this, &FilterToggleRow::toggleRequested);
    updateAccessibleTexts();
}

// Mixes each channel by the alpha a of the upper colour. A channel of 0 at alpha 0.6 over a window
// channel of 1 gives 0 * 0.6 + 1 * 0.4 = 0.4, and the result is opaque.
QColor FilterToggleRow::secondaryColor(const QPalette& palette) {
    const QColor over = palette.color(QPalette::PlaceholderText);
    const QColor under = palette.color(QPalette::Window);
    const qreal a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)), float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

void FilterToggleRow::setCount(int count) {
    if (count == m_count) return;
    m_count = count;
    updateAccessibleTexts();
    update();
}

void FilterToggleRow::setSelected(bool selected) {
    if (selected == isChecked()) return;
    // The accessible name is built from isChecked(), so the state must change before the texts are
    // updated.
    setChecked(selected);
    updateAccessibleTexts();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // The event's state tells which flags changed, not their new values, so checked is true on
        // deselecting as well.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void FilterToggleRow::setTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    updateAccessibleTexts();
    // The title's width is part of sizeHint, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

void FilterToggleRow::setLook(const Look& look) {
    m_look = look;
    update();
}

QString FilterToggleRow::accessibleValue() const {
    if (m_count == 0 && m_look.countZeroAsNoTasks) return QStringLiteral("No tasks");
    return QStringLiteral("%1 tasks").arg(m_count);
}

// The name says what activating the row would do, so it must be rebuilt whenever the title or the
// checked state changes.
void FilterToggleRow::updateAccessibleTexts() {
    setAccessibleName(isChecked() ? QStringLiteral("Remove filter for %1").arg(m_title)
                                  : QStringLiteral("Add filter for %1").arg(m_title));
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    }
}

// Mirrors the measures of paintEvent: 16 for the side margins, 16 for the icon, 12 for the gap
// after it, and 40 left for the badge. A title 100 wide asks for 184. With a font height of 15 the
// row is max(15, 16) + 12 = 28 high, or 32 + 12 = 44 with a description.
QSize FilterToggleRow::sizeHint() const {
    const QFontMetrics fm(font());
    const int lines = m_description.isEmpty() ? fm.height() : fm.height() * 2 + 2;
    return {fm.horizontalAdvance(m_title) + 16 + 16 + 12 + 40, qMax(lines, 16) + 12};
}

void FilterToggleRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool selected = isChecked();
    const QColor accent = pal.color(QPalette::Highlight);
    const QColor second = secondary(pal);

    // Selection wins over hover and focus, so a selected row looks the same under the pointer.
    QColor fill = Qt::transparent;
    if (selected)
        fill = m_look.selectedFill.isValid() ? m_look.selectedFill : QColor(accent.red(), accent.green(), accent.blue(), 51);
    else if (m_hovered || hasFocus())
        fill = QColor(second.red(), second.green(), second.blue(), m_look.hoverFillAlpha);
    p.fillRect(rect(), fill);
    if (hasFocus()) {
        p.setPen(QPen(accent, 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height; without the
        // shrink its right and bottom edges would be cut off.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    const QRect inner = rect().adjusted(8, 6, -8, -6);
    const QColor iconColor = selected ? (m_look.selectedColor.isValid() ? m_look.selectedColor : accent) : second;
    const QRect iconRect(inner.left(), inner.center().y() - 8, 16, 16);
    p.drawPixmap(iconRect, IconMap::shared().pixmap(m_look.symbol, iconRect.size(), iconColor, devicePixelRatioF()));

    // Badge at the right.
    QFont badgeFont = font();
    badgeFont.setPointSizeF(badgeFont.pointSizeF() * 0.85);
    const QFontMetrics bfm(badgeFont);
    // The badge is laid out before the text because it decides where the text must end; without a
    // badge the text may run to the inner edge.
    int textRight = inner.right();
    if (m_look.badgeAlways || m_count > 0) {
        const QString digits = QString::number(m_count);
        const int w = bfm.horizontalAdvance(digits) + 16;
        const int h = bfm.height() + 4;
        // QRect::right() is the last pixel inside, hence the + 1. In a row 200 wide, inner.right()
        // is 191, so a badge 24 wide starts at 168 and ends at 192, and the text stops at 160.
        const QRectF badge(inner.right() - w + 1, inner.center().y() - h / 2.0 + 0.5, w, h);
        QColor capsule = second;
        capsule.setAlpha(m_look.badgeAlways ? 178 : 26);
        p.setPen(Qt::NoPen);
        p.setBrush(capsule);
        p.drawRoundedRect(badge, h / 2.0, h / 2.0);
        p.setFont(badgeFont);
        p.setPen(m_look.badgeAlways ? QColor(Qt::white) : second);
        p.drawText(badge, Qt::AlignCenter, digits);
        textRight = int(badge.left()) - 8;
    }

    QFont titleFont = font();
    titleFont.setWeight(QFont::Medium);
    const QFontMetrics tfm(titleFont);
    // The icon covers x 8 to 23, so the text starts at 34 in a one-line row and at 36 in a row
    // with a description.
    const int textLeft = iconRect.right() + 1 + (m_description.isEmpty() ? 10 : 12);
    // In a row too narrow for icon and badge the difference is negative; the width then stays at
    // 0.
    const int textWidth = qMax(0, textRight - textLeft);
    const QColor textColor = selected ? pal.color(QPalette::WindowText) : second;
    p.setFont(titleFont);
    p.setPen(textColor);
    if (m_description.isEmpty()) {
        p.drawText(QRect(textLeft, inner.top(), textWidth, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   tfm.elidedText(m_title, Qt::ElideRight, textWidth));
    } else {
        QFont descFont = font();
        descFont.setPointSizeF(descFont.pointSizeF() * 0.85);
        const QFontMetrics dfm(descFont);
        const int total = tfm.height() + 2 + dfm.height();
        // Both lines are centred as one block. With heights of 16 and 13 the total is 31; around a
        // centre of 22 the title starts at 22 - 15 = 7 and the description at 7 + 16 + 2 = 25.
        const int top = inner.center().y() - total / 2;
        p.drawText(QRect(textLeft, top, textWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tfm.elidedText(m_title, Qt::ElideRight, textWidth));
        p.setFont(descFont);
        p.setPen(second);
        p.drawText(QRect(textLeft, top + tfm.height() + 2, textWidth, dfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   dfm.elidedText(m_description, Qt::ElideRight, textWidth));
    }
}

bool FilterToggleRow::event(QEvent* event) {
    // The board is a surface where window shortcuts on plain keys fire; the
    // row keeps the keys it acts on so Space does not reach the board's cards.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift and the keypad flag do not count as modifiers here, so Shift+Space and the
        // keypad's Enter are kept by the row too.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        switch (key->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (plain) {
                // Accepting the override makes Qt deliver the key as an ordinary press, which then
                // reaches keyPressEvent instead of a shortcut.
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QAbstractButton::event(event);
}

void FilterToggleRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    {
        // A held key toggles once: repeats would flip the filter back and forth.
        const bool fresh = !event->isAutoRepeat() && m_heldKey != event->key() && !continuesReleasedKey(*event);
        // Recorded for repeats as well: after an unmarked release and press pair the key counts as
        // held again, and the next release is stored anew.
        m_heldKey = event->key();
        m_released = {};
        event->accept();
        // Handlers run inside the emit and may move the focus, which resets the key fields, so
        // those are settled first.
        if (fresh) emit toggleRequested();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveFocus(event->key() == Qt::Key_Down);
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void FilterToggleRow::keyReleaseEvent(QKeyEvent* event) {
    // The toggle happened on key-down; the button's own click-on-release must not run.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A repeat's release comes with the key still down. X11 sends each
        // repeat as a release and a press of the same moment, which Qt does
        // not always mark: the release is kept so that press can be told.
        if (!event->isAutoRepeat() && event->key() == m_heldKey) {
            // Only the release of the key pressed last ends the hold. If Return goes down while
            // Space is held, letting go of Space changes nothing here.
            m_heldKey = 0;
            m_released = {event->key(), event->timestamp(), event->nativeScanCode(), QDeadlineTimer::current()};
        }
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

// Tells whether a press is the window system's repeat of the key just released. With no release
// stored the key is 0 and the answer is false. Without event times, a release at 1000 ms followed
// by a press at 1030 is a repeat (1050 >= 1030), while a press at 1080 is a new one.
bool FilterToggleRow::continuesReleasedKey(const QKeyEvent& press) const {
    if (press.key() != m_released.key) return false;
    // A person cannot let go of a key and press it again within the same
    // millisecond; the window system's repeat does exactly that.
    if (press.timestamp() != 0 && m_released.timestamp != 0) return press.timestamp() == m_released.timestamp;
    // Keys a screen reader's bridge hands back arrive without their time,
    // but still from the keyboard (a scan code): a press of the same key
    // hard on its release is the repeat. Events made up without either
    // (tests, input methods) are never taken for repeats.
    return press.nativeScanCode() != 0 && press.nativeScanCode() == m_released.scanCode &&
           m_released.at.deadline() + repeatGapMs >= QDeadlineTimer::current().deadline();
}

void FilterToggleRow::moveFocus(bool down) {
    QWidget* container = parentWidget();
    if (!container) return;
    // Only direct children of the same parent are taken, so the arrows never leave the section's
    // list.
    const QList<FilterToggleRow*> rows = container->findChildren<FilterToggleRow*>(Qt::FindDirectChildrenOnly);
    QList<FilterToggleRow*> visible;
    for (FilterToggleRow* row : rows)
        if (row->isVisibleTo(container)) visible.append(row);
    // findChildren does not go by position on screen, so the rows are sorted from top to bottom.
    std::sort(visible.begin(), visible.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    const qsizetype at = visible.indexOf(this);
    const qsizetype next = at + (down ? 1 : -1);
    // The ends do not wrap: Up on the first row gives -1, and Down on the last of five gives 5. A
    // row missing from the visible ones has at = -1 and also stops here.
    if (at < 0 || next < 0 || next >= visible.size()) return;
    visible[next]->setFocus(Qt::TabFocusReason);
}

void FilterToggleRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FilterToggleRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FilterToggleRow::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // The background and the outline both depend on hasFocus().
    update();
}

void FilterToggleRow::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    // Its release goes elsewhere now.
    m_heldKey = 0;
    m_released = {};
    update();
}

void announceFilterChange(const QString& text) { Announcer::shared().announce(text, Announcer::Priority::High); }
