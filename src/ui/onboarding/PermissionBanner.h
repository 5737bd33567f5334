#pragma once

#include "core/onboarding/PermissionStatus.h"
#include "core/sources/TaskManagerType.h"

#include <QColor>
#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

// The one-line notice under the source cards for a source whose permission
// is not settled: a symbol and colour for the status, a sentence for the
// source and status and, unless access is granted, a small button whose
// action the creator supplies. The sentence wraps; the banner grows.
class PermissionBanner : public QFrame {
    Q_OBJECT
public:
    PermissionBanner(TaskManagerType type, PermissionStatus status, std::function<void()> action,
                     QWidget* parent = nullptr);

    static QString symbolName(PermissionStatus status);
    static QColor colour(PermissionStatus status);
    // No title for authorized: no button at all.
    static QString buttonTitle(PermissionStatus status);
    static QString statusMessage(TaskManagerType type, PermissionStatus status);

    TaskManagerType taskManagerType() const { return m_type; }
    PermissionStatus status() const { return m_status; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TaskManagerType m_type;
    PermissionStatus m_status;
    QLabel* m_message;
    QPushButton* m_button = nullptr;
};
