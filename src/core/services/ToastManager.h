#pragma once

#include "platform/Announcer.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QString>

#include <limits>
#include <optional>

// The one toast of the main window: a one-line message that stays for a few
// seconds, or until dismissed. A second toast replaces the first in place and
// restarts its period; there is no queue, but a toast kept until dismissed
// returns when one shown over it goes. The overlay widget draws from this
// state. Main thread only; every delay goes through the shared scheduler.
class ToastManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isShowing READ isShowing NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    enum class ToastStyle { info, success, warning, error };
    Q_ENUM(ToastStyle)

    static ToastManager& shared();
    // Tests start from a hidden toast with nothing pending.
    void resetForTesting();

    bool isShowing() const { return m_isShowing; }
    QString message() const { return m_message; }
    ToastStyle style() const { return m_style; }

    static constexpr double defaultDuration = 3.0;
    // The duration of a toast that stays until the user dismisses it.
    static constexpr double untilDismissed = std::numeric_limits<double>::infinity();

    void show(const QString& message, ToastStyle style, double duration = defaultDuration,
              bool announceToVoiceOver = true, bool announceDismissal = false,
              Announcer::Priority accessibilityPriority = Announcer::Priority::High);
    // The dismiss button and the toast's default accessibility action. A
    // toast shown over a kept one gives way to it.
    void dismiss();
    // Speaks `text` at once with high priority.
    void postAnnouncement(const QString& text);

    // Per style: the symbol of its icon, its colour name, the screen reader's
    // label prefix and the prefix of the spoken announcement.
    static QString iconName(ToastStyle style);
    static QString colorName(ToastStyle style);
    static QString accessibilityLabelPrefix(ToastStyle style);
    static QString announcementPrefix(ToastStyle style);
    // The toast's accessibility label: label prefix + message.
    QString accessibilityLabel() const { return accessibilityLabelPrefix(m_style) + m_message; }

signals:
    void changed();

private:
    ToastManager() = default;
    void announce(const QString& text, double delay);
    void setShowing(bool showing);
    void cancelExpiry();
    // Shows the toast kept until dismissed again; false when there is none.
    bool showKept();

    bool m_isShowing = false;
    QString m_message;
    ToastStyle m_style = ToastStyle::info;
    Scheduler::TaskId m_expiry = 0;
    struct Kept {
        QString message;
        ToastStyle style;
    };
    std::optional<Kept> m_kept;
    bool m_showingKept = false;
};
