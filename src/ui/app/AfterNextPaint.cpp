#include "ui/app/AfterNextPaint.h"

#include "platform/DisplayFlush.h"

#include <QEvent>
#include <QTimer>

#include <utility>

AfterNextPaint::AfterNextPaint(QWidget* window, QObject* context, std::function<void()> then)
    : QObject(context), m_window(window), m_then(std::move(then)) {
    window->installEventFilter(this);
}

bool AfterNextPaint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        m_window->removeEventFilter(this);
        // The repaint runs as this event is handled. On the next turn its
        // frame goes to the display, and the call is queued behind what the
        // repaint queued, so neither waits for it.
        QObject* context = parent();
        QTimer::singleShot(0, context, [context, then = std::move(m_then)]() mutable {
            DisplayFlush::sendPending();
            QTimer::singleShot(0, context, std::move(then));
        });
        deleteLater();
    }
    return false;
}
