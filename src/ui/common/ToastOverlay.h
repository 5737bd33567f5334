#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class MotionValue;
class ToastManager;

// Draws the shared toast at the bottom edge of the widget it is laid over,
// following the toast manager's state; a message longer than a line wraps
// and the toast grows upwards to show it whole. The dismiss button and the
// screen reader's default action dismiss it; the screen reader meets it as
// one element (ToastAccessible).
class ToastOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ToastOverlay(QWidget* host, ToastManager& manager);

    const ToastManager& manager() const { return m_manager; }
    QLabel* messageLabel() const { return m_message; }
    QToolButton* dismissButton() const { return m_dismiss; }
    // The entrance and exit: 0 below the bottom edge and clear, 1 in place.
    MotionValue* motion() const { return m_motion; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void place();

    ToastManager& m_manager;
    QPointer<QWidget> m_host;
    QLabel* m_icon;
    QLabel* m_message;
    QToolButton* m_dismiss;
    MotionValue* m_motion = nullptr;
};
