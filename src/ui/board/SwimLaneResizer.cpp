/*
 * Lets the user set one swimlane's height by dragging a bar or through assistive technology. Both
 * ways end in `commit`, which stores the height, hands it to the lane manager and refreshes the
 * accessible texts. The height held here is a copy of the board's, so a drag or a single step
 * reads the stored one first. A press only arms the drag; it begins once the pointer has moved by
 * the threshold, and the release settles the final height.
 */
#include "ui/board/SwimLaneResizer.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "platform/IconMap.h"
#include "ui/board/BoardColors.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Exposes the handle as an adjustable element: its value (the height, as a
// number to the value interface and as "Current height: N pixels"), and the
// increase and decrease actions.
class ResizerAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ResizerAccessible(SwimLaneResizer* resizer) : QAccessibleWidget(resizer, QAccessible::Slider) {}
    SwimLaneResizer* resizer() const { return static_cast<SwimLaneResizer*>(widget()); }

    // Qt gets the value interface as a bare pointer. With two base classes their addresses can
    // differ, so the cast to the right base has to come before the conversion to `void*`.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return resizer()->currentHeight(); }
    void setCurrentValue(const QVariant& value) override { resizer()->setHeight(value.toDouble()); }
    QVariant maximumValue() const override { return SwimLaneResizer::maximumHeight; }
    QVariant minimumValue() const override { return SwimLaneResizer::minimumHeight; }
    QVariant minimumStepSize() const override { return SwimLaneResizer::step; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return resizer()->label();
        case QAccessible::Description: return QStringLiteral("Drag up or down to resize the swimlane height");
        case QAccessible::Value: return resizer()->valueText();
        default: return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction())
            resizer()->increment();
        else if (name == decreaseAction())
            resizer()->decrement();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt asks this for objects of other classes too; null leaves them to other factories. The name
// check is what makes the cast valid.
QAccessibleInterface* resizerFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("SwimLaneResizer") && object && object->isWidgetType())
        return new ResizerAccessible(static_cast<SwimLaneResizer*>(object));
    return nullptr;
}

}  // namespace

SwimLaneResizer::SwimLaneResizer(BoardState& board, const QUuid& swimLaneId, QWidget* parent)
    : QWidget(parent), m_board(board), m_swimLaneId(swimLaneId) {
    // A static local runs its initialiser once, so the factory is registered a single time however
    // many handles are built.
    static const bool installed = [] {
        QAccessible::installFactory(resizerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setCursor(Qt::SizeVerCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    readStoredHeight();
    setFixedHeight(sizeHint().height());
    updateAccessibleText();
}

void SwimLaneResizer::setZoomLevel(double zoom) {
    m_zoom = zoom;
    setFixedHeight(sizeHint().height());
    update();
}

// At zoom 1 this is 12 pixels high; at zoom 0.5 the 6 would be too low and 8 is used.
QSize SwimLaneResizer::sizeHint() const {
    // The icon needs room; the bar itself is 4z (6z while dragging).
    return {100, std::max(8, int(std::lround(12.0 * m_zoom)))};
}

QString SwimLaneResizer::valueText() const {
    return QStringLiteral("Current height: %1 pixels").arg(QString::number(m_currentHeight, 'f', 0));
}

QString SwimLaneResizer::label() const {
    // Named after its lane: each lane has one, and a screen reader lists them.
    for (const SwimLane& lane : m_board.swimLanes())
        if (lane.id == m_swimLaneId)
            return QStringLiteral("Swimlane height resizer for ") + lane.name;
    return QStringLiteral("Swimlane height resizer");
}

// If the lane is not on the board, the height held so far stays.
void SwimLaneResizer::readStoredHeight() {
    for (const SwimLane& lane : m_board.swimLanes())
        if (lane.id == m_swimLaneId) {
            m_currentHeight = lane.height;
            return;
        }
}

// Does not limit the height: callers pass one already in range. The field is set before the
// accessible update, which reports it.
void SwimLaneResizer::commit(double height) {
    m_currentHeight = height;
    m_board.swimLaneManager().updateSwimLaneHeight(m_swimLaneId, height);
    updateAccessibleText();
}

void SwimLaneResizer::updateAccessibleText() {
    setAccessibleName(label());
    setAccessibleDescription(QStringLiteral("Drag up or down to resize the swimlane height"));
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_currentHeight);
        QAccessible::updateAccessibility(&event);
    }
}

// Starts from the stored height, which may have changed since this handle last set it. With less
// than a step left, it lands on the maximum.
void SwimLaneResizer::increment() {
    readStoredHeight();
    commit(std::min(maximumHeight, m_currentHeight + step));
}

void SwimLaneResizer::setHeight(double height) {
    // NaN would pass through `std::clamp` unchanged, as its comparisons are false, and reach the
    // board.
    if (!std::isfinite(height))
        return;
    commit(std::clamp(height, minimumHeight, maximumHeight));
}

void SwimLaneResizer::decrement() {
    readStoredHeight();
    const double lowered = m_currentHeight - step;
    commit(lowered <= minimumHeight ? minimumHeight : lowered);
}

void SwimLaneResizer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    // Global, because the handle can move along with the lane it resizes; a local position would
    // shift under a still pointer.
    m_pressY = int(event->globalPosition().y());
    event->accept();
}

void SwimLaneResizer::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    const int offset = int(event->globalPosition().y()) - m_pressY;
    if (!m_dragging) {
        // Below the threshold nothing is written, so a plain click leaves the height alone.
        if (std::abs(offset) < dragThreshold)
            return;
        readStoredHeight();
        // Each move adds its whole offset since the press to this fixed start, so no error builds
        // up: from 200, a pointer 10 pixels down gives 210, and back at the press point 200 again.
        m_originalHeight = m_currentHeight;
        m_dragging = true;
        update();
    }
    const double height = m_originalHeight + offset;
    // A move past a limit is skipped, not clamped. With 100 pixels left to the maximum, a jump
    // from 90 to 130 stays at 90 until the release.
    if (height >= minimumHeight && height <= maximumHeight)
        commit(height);
}

void SwimLaneResizer::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (!m_dragging)
        return;
    m_dragging = false;
    const int offset = int(event->globalPosition().y()) - m_pressY;
    // Clamped here, unlike in the move: a release beyond a limit ends exactly on it.
    commit(std::max(minimumHeight, std::min(maximumHeight, m_originalHeight + offset)));
    update();
}

void SwimLaneResizer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double thickness = (m_dragging ? 6.0 : 4.0) * m_zoom;
    // Centred in the handle: at zoom 1 the height is 12, so the bar of 4 starts at y 4 and the
    // dragging one of 6 at y 3.
    const QRectF bar(0, (height() - thickness) / 2.0, width(), thickness);
    painter.fillRect(bar, BoardColors::withAlpha(BoardColors::gray(), 0.2));
    const QRect grip = gripRect();
    const QPixmap pixmap = IconMap::shared().pixmap(QStringLiteral("line.3.horizontal"), grip.size(),
                                                    BoardColors::withAlpha(BoardColors::gray(), m_dragging ? 0.8 : 0.4),
                                                    devicePixelRatioF());
    painter.drawPixmap(grip, pixmap);
}

// The grip's square, centred. At zoom 0.4 the side rounds to 5 and is raised to 6, within the
// handle's least height of 8. At zoom 1 and a width of 300 it is 12 wide and starts at x 144.
QRect SwimLaneResizer::gripRect() const {
    const int icon = std::max(6, int(std::lround(12.0 * m_zoom)));
    return QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon);
}
