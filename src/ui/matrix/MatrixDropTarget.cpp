/*
 * A panel base class that turns drag events into a highlighted state and one yes-or-no call to the
 * panel. Entering data is checked for a readable form and then for an allowed drop action; passing
 * both switches the targeted state on, which shows the overlay and widens the outline's inset.
 * Leaving or dropping switches it off again. The task id itself is not read while the drag hovers:
 * a subclass gets the raw data in takeDrop() and can use droppedTaskId() there.
 */
#include "ui/matrix/MatrixDropTarget.h"

#include "core/model/TaskTransferable.h"
#include "platform/IconMap.h"
#include "ui/card/CardStyle.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace {

// One hook shared by the whole process, created on first use and empty until setHapticPerformer()
// fills it.
std::function<void()>& hapticPerformer() {
    static std::function<void()> performer;
    return performer;
}

class DropOverlay : public QWidget {
public:
    DropOverlay(const QString& symbol, const QString& text, std::function<QColor(const QPalette&)> ink, qreal textScale,
                QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_text(text), m_ink(std::move(ink)), m_textScale(textScale) {
        // Pointer events pass through to the panel underneath, which has to go on handling the
        // drag itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = m_ink(palette());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.85);
        p.fillPath(path, fill);
        // Two layers: the window colour at 85% mutes the panel's content, then 10% of the ink
        // tints it.
        p.fillPath(path, CardStyle::withAlpha(ink, 0.1));
        const int icon = 32;
        // Symbol and text sit either side of the middle with 8 between them: at height 200 the
        // symbol spans 64 to 96 and the text starts at 104.
        const QRect iconRect(width() / 2 - icon / 2, height() / 2 - icon - 4, icon, icon);
        p.drawPixmap(iconRect, IconMap::shared().pixmap(m_symbol, iconRect.size(), ink, devicePixelRatioF()));
        QFont font = this->font();
        font.setBold(true);
        if (m_textScale != 1.0)
            font.setPointSizeF(font.pointSizeF() * m_textScale);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRect(0, height() / 2 + 4, width(), 2 * fontMetrics().height()), Qt::AlignHCenter | Qt::AlignTop,
                   m_text);
    }

private:
    QString m_symbol;
    QString m_text;
    std::function<QColor(const QPalette&)> m_ink;
    qreal m_textScale;
};

}  // namespace

MatrixDropTarget::MatrixDropTarget(QWidget* parent) : QFrame(parent) { setAcceptDrops(true); }

void MatrixDropTarget::setHapticPerformer(std::function<void()> performer) { hapticPerformer() = std::move(performer); }

void MatrixDropTarget::performHaptic() {
    if (hapticPerformer())
        hapticPerformer()();
}

bool MatrixDropTarget::offersTask(const QMimeData& mime) {
    // Plain text of every kind passes here; whether it yields an id only shows in droppedTaskId().
    return mime.hasFormat(TaskTransferable::mimeType()) || mime.hasText();
}

std::optional<QString> MatrixDropTarget::droppedTaskId(const QMimeData& mime) {
    const std::optional<TaskTransferable> payload = TaskTransferable::readFrom(mime);
    if (!payload)
        return std::nullopt;
    const QString id = payload->id().trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

void MatrixDropTarget::setDropOverlay(const QString& symbol, const QString& text,
                                      std::function<QColor(const QPalette&)> ink, qreal textScale) {
    // The panel owns the overlay as its child; it stays hidden until setTargeted(true).
    m_overlay = new DropOverlay(symbol, text, std::move(ink), textScale, this);
}

void MatrixDropTarget::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

void MatrixDropTarget::setTargeted(bool targeted) {
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    if (m_overlay) {
        // The overlay is in no layout, so it takes the panel's current size each time the state
        // flips, and is raised above children added after it.
        m_overlay->setGeometry(rect());
        m_overlay->setVisible(targeted);
        m_overlay->raise();
    }
    update();
}

QPainterPath MatrixDropTarget::outline() const {
    // A stroke spreads half its width to each side of the path, so 1.5 keeps a pen of 3 inside the
    // widget and 0.5 a pen of 1.
    const qreal inset = m_targeted ? 1.5 : 0.5;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
    return path;
}

void MatrixDropTarget::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !offersTask(*event->mimeData())) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = TaskTransferable::dropActionFor(*event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    setTargeted(true);
}

void MatrixDropTarget::dragMoveEvent(QDragMoveEvent* event) {
    // The action is worked out anew on each move. Refusing one leaves the targeted state alone;
    // only leaving or dropping ends it.
    const Qt::DropAction action = TaskTransferable::dropActionFor(*event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MatrixDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
    setTargeted(false);
    event->accept();
}

void MatrixDropTarget::dropEvent(QDropEvent* event) {
    // Cleared first, so the highlight goes whether or not the drop is taken.
    setTargeted(false);
    const Qt::DropAction action = TaskTransferable::dropActionFor(*event);
    // The order matters: takeDrop() acts on the data, so it must not run for a refused action.
    if (action != Qt::IgnoreAction && event->mimeData() && takeDrop(*event->mimeData())) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}
