/*
 * Answers a screen reader's queries about one announcement from its fixed text and a showing flag.
 * setShowing() stores the flag before it sends the event, so a reader that asks for state() in
 * response gets the new value.
 */
#include "platform/AnnouncementNotice.h"

#include <QAccessible>
#include <QCoreApplication>

#include <utility>

AnnouncementNotice::AnnouncementNotice(QObject* holder, QString text)
    : QAccessibleObject(holder), m_text(std::move(text)) {}

QAccessibleInterface* AnnouncementNotice::parent() const {
    return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
}

QAccessibleInterface* AnnouncementNotice::child(int) const { return nullptr; }

int AnnouncementNotice::childCount() const { return 0; }

int AnnouncementNotice::indexOfChild(const QAccessibleInterface*) const { return -1; }

QString AnnouncementNotice::text(QAccessible::Text t) const { return t == QAccessible::Name ? m_text : QString(); }

QAccessible::Role AnnouncementNotice::role() const { return QAccessible::Notification; }

QAccessible::State AnnouncementNotice::state() const {
    QAccessible::State state;
    // The flag starts false, so a new notice reports itself invisible until setShowing(true).
    state.invisible = !m_showing;
    state.readOnly = true;
    return state;
}

void AnnouncementNotice::setShowing(bool showing) {
    // Repeating the current value sends no second event.
    if (m_showing == showing) return;
    m_showing = showing;
    QAccessibleEvent event(this, showing ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&event);
}
