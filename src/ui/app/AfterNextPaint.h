#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Calls back once after the window's next repaint: the frame is sent to the
// display first, and what the repaint itself left queued (its own
// follow-ups) runs before the call, which may be long work.
class AfterNextPaint : public QObject {
public:
    // Owned by `context`; the call is dropped when `context` goes first.
    AfterNextPaint(QWidget* window, QObject* context, std::function<void()> then);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_then;
};
