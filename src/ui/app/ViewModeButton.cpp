/*
 * Paints one square rail button by hand and describes it to assistive technology. Enter and leave
 * events steer a fade value, and every change of that value asks for a repaint. setSelected
 * changes the flag that both the painting and the accessible state read, so it announces the
 * change as well as repainting. The accessible interface is made by a factory that the first
 * button installs, and its press action ends in the same click signal as the mouse.
 */
#include "ui/app/ViewModeButton.h"

#include "platform/IconMap.h"
#include "platform/StringTables.h"
#include "ui/common/Motion.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace {

// Every rail button is a push button to a screen reader, whichever mode is
// chosen; the chosen one is marked selected. A screen reader's press chooses
// the mode as a click does.
class ViewModeButtonAccessible : public QAccessibleWidget {
public:
    explicit ViewModeButtonAccessible(ViewModeButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // The unchecked cast holds because the factory below creates this interface only after
    // qobject_cast has found a ViewModeButton.
    ViewModeButton* button() const { return static_cast<ViewModeButton*>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isSelected();
        if (button()->isDown()) state.pressed = true;
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // A press on a disabled button ends here without effect and is not passed to the base
            // class.
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* railButtonAccessible(const QString& className, QObject* object) {
    // Returning nullptr leaves the object to Qt's other factories, so widgets of other classes
    // keep their usual interface.
    if (className != QLatin1String("ViewModeButton")) return nullptr;
    auto* button = qobject_cast<ViewModeButton*>(object);
    return button ? new ViewModeButtonAccessible(button) : nullptr;
}

}  // namespace

ViewModeButton::ViewModeButton(ViewMode mode, QWidget* parent) : QAbstractButton(parent), m_mode(mode) {
    // A function-local static is initialised once, so only the first button installs the factory.
    // The comma expression gives the void call a value to store.
    static const bool accessible = (QAccessible::installFactory(railButtonAccessible), true);
    Q_UNUSED(accessible);
    setFixedSize(60, 60);
    setObjectName(QStringLiteral("viewModeButton-") + viewModeRawValue(mode));
    setText(viewModeTitle(mode));
    setAccessibleName(viewModeTitle(mode));
    setAccessibleDescription(StringTables::shared().format(QStringLiteral("viewMode.hint"), QStringLiteral("Brevant"),
                                                           {viewModeTitle(mode)}));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The hover background fades in and out, ease-in-out over 0.15 s.
    m_hoverMotion = new MotionValue(0.0, MotionCurve::easeInOut(150), this);
    connect(m_hoverMotion, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void ViewModeButton::setSelected(bool selected) {
    // The sidebar calls this on every button for each choice, so without this check unchanged
    // buttons would be announced too.
    if (m_selected == selected) return;
    m_selected = selected;
    QAccessible::State changed;
    // The event's state marks which bits changed, not their new values, so selected is set here on
    // deselection too. The new value is read from state(), which is why m_selected is assigned
    // first.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void ViewModeButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    m_hoverMotion->animateTo(1.0);
    QAbstractButton::enterEvent(event);
}

void ViewModeButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    m_hoverMotion->animateTo(0.0);
    QAbstractButton::leaveEvent(event);
}

void ViewModeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    if (m_selected) {
        QColor fill = accent;
        fill.setAlphaF(0.15);
        painter.fillRect(rect(), fill);
    } else if (const double hover = m_hoverMotion->value(); hover > 0.0) {
        // The text colour at 10 % over the rail: the palette's control
        // colour is often the window's own, and a hover in it would not show.
        QColor fill = palette().color(QPalette::WindowText);
        // A fade of 0.5 gives an alpha of 0.05, and the cap keeps a value above 1 from exceeding
        // 0.1.
        fill.setAlphaF(float(0.1 * std::min(1.0, hover)));
        painter.fillRect(rect(), fill);
    }
    if (hasFocus()) {
        painter.setPen(QPen(accent, 1.5));
        // For a 60 pixel button the outline runs from 1 to 59, so half of the 1.5 pixel pen still
        // fits inside the widget.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
    const QColor iconColor = m_selected ? accent : palette().color(QPalette::PlaceholderText);
    const QColor textColor = m_selected ? accent : palette().color(QPalette::WindowText);
    const QSize iconSize(24, 24);
    painter.drawPixmap(QRect(QPoint((width() - iconSize.width()) / 2, 8), iconSize),
                       IconMap::shared().pixmap(viewModeIcon(m_mode), iconSize, iconColor, devicePixelRatioF()));
    QFont font = this->font();
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(textColor);
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    // The title starts at 8 + 24 + 6 = 38, and the 38 taken from the height is that same sum,
    // leaving 22 pixels. Change the icon's offset, its size or the gap, and both must follow.
    painter.drawText(QRectF(0, 8 + iconSize.height() + 6, width(), height() - 38), text(), option);
}
