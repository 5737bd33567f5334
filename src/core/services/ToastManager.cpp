/*
 * Keeps the state of one on-screen message and times its end. show() cancels the pending expiry,
 * overwrites the state and books a new expiry unless the duration is infinite. Expiry and
 * dismiss() then both try showKept(), which brings back a remembered infinite toast, and hide the
 * message only when there is none. Speech runs beside this through the Announcer, and
 * cancelExpiry() does not stop announcements already scheduled.
 */
#include "core/services/ToastManager.h"

#include <QCoreApplication>

#include <cmath>

ToastManager& ToastManager::shared() {
    static ToastManager* instance = [] {
        auto* manager = new ToastManager;  // lives for the whole run
        // The first call may come from another thread, so the object is moved to the
        // application's. With no application object yet, it stays on the thread that made it.
        if (auto* app = QCoreApplication::instance()) manager->moveToThread(app->thread());
        return manager;
    }();
    return *instance;
}

void ToastManager::resetForTesting() {
    cancelExpiry();
    m_kept.reset();
    m_showingKept = false;
    m_isShowing = false;
    m_message.clear();
    m_style = ToastStyle::info;
    emit changed();
}

void ToastManager::show(const QString& message, ToastStyle style, double duration, bool announceToVoiceOver,
                        bool announceDismissal, Announcer::Priority accessibilityPriority) {
    // Otherwise the old timer would end the new toast early: a 3 s toast replaced after 2 s would
    // take its successor down 1 s later.
    cancelExpiry();
    // A toast already on screen changes its text and style in place.
    m_message = message;
    m_style = style;
    m_isShowing = true;
    m_showingKept = std::isinf(duration);
    // A timed toast leaves m_kept alone, so the kept one can return after it; a second infinite
    // toast overwrites the first.
    if (m_showingKept) m_kept = Kept{message, style};
    emit changed();

    if (announceToVoiceOver) {
        const QString spoken = announcementPrefix(style) + message;
        // The text is captured by value, so this call's message is spoken even if another toast
        // has replaced it within the 100 ms.
        Scheduler::shared().schedule(100, this, [spoken, accessibilityPriority] {
            Announcer::shared().announce(spoken, accessibilityPriority);
        });
    }
    // Must come before the conversion below, as infinity has no qint64 value.
    if (m_showingKept) return;
    const bool sayDismissal = announceToVoiceOver && announceDismissal;
    m_expiry = Scheduler::shared().schedule(qint64(duration * 1000), this, [this, sayDismissal] {
        m_expiry = 0;
        if (!showKept()) setShowing(false);
        if (sayDismissal) announce(QStringLiteral("Notification dismissed"), 0.3);
    });
}

void ToastManager::dismiss() {
    cancelExpiry();
    // Forgotten only when it is itself on screen, and before showKept(), which would otherwise put
    // the dismissed toast straight back.
    if (m_showingKept) m_kept.reset();
    if (!showKept()) setShowing(false);
    postAnnouncement(QStringLiteral("Notification dismissed"));
}

void ToastManager::cancelExpiry() {
    if (m_expiry) Scheduler::shared().cancel(m_expiry);
    m_expiry = 0;
}

bool ToastManager::showKept() {
    if (!m_kept) return false;
    m_message = m_kept->message;
    m_style = m_kept->style;
    m_isShowing = true;
    m_showingKept = true;
    emit changed();
    return true;
}

void ToastManager::postAnnouncement(const QString& text) {
    Announcer::shared().announce(text, Announcer::Priority::High);
}

void ToastManager::announce(const QString& text, double delay) {
    if (delay <= 0) {
        postAnnouncement(text);
        return;
    }
    Scheduler::shared().schedule(qint64(delay * 1000), this, [this, text] { postAnnouncement(text); });
}

void ToastManager::setShowing(bool showing) {
    if (m_isShowing == showing) return;
    m_isShowing = showing;
    emit changed();
}

QString ToastManager::iconName(ToastStyle style) {
    switch (style) {
    case ToastStyle::info: return QStringLiteral("info.circle");
    case ToastStyle::success: return QStringLiteral("checkmark.circle");
    case ToastStyle::warning: return QStringLiteral("exclamationmark.triangle");
    case ToastStyle::error: return QStringLiteral("xmark.circle");
    }
    return {};
}

QString ToastManager::colorName(ToastStyle style) {
    switch (style) {
    case ToastStyle::info: return QStringLiteral("#0A84FF");
    case ToastStyle::success: return QStringLiteral("#30A14E");
    case ToastStyle::warning: return QStringLiteral("#E8870E");
    case ToastStyle::error: return QStringLiteral("#D93025");
    }
    return {};
}

QString ToastManager::accessibilityLabelPrefix(ToastStyle style) {
    switch (style) {
    case ToastStyle::info: return QStringLiteral("Information notification: ");
    case ToastStyle::success: return QStringLiteral("Success notification: ");
    case ToastStyle::warning: return QStringLiteral("Warning notification: ");
    case ToastStyle::error: return QStringLiteral("Error notification: ");
    }
    return {};
}

// Shorter than the label prefixes, and errors differ in wording: "Disk full" is spoken as "Alert:
// Disk full".
QString ToastManager::announcementPrefix(ToastStyle style) {
    switch (style) {
    case ToastStyle::info: return QStringLiteral("Info: ");
    case ToastStyle::success: return QStringLiteral("Success: ");
    case ToastStyle::warning: return QStringLiteral("Warning: ");
    case ToastStyle::error: return QStringLiteral("Alert: ");
    }
    return {};
}
