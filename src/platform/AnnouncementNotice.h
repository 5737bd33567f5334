#pragma once

#include <QAccessibleObject>
#include <QString>

// What a screen reader is shown of one announcement: an object of role
// notification named by the text, under the application and in no window.
// Orca speaks an object of that role when it becomes showing, whatever has
// the focus, and keeps it in its list of notifications. Its text never
// changes, so a reader that comes to the event late still reads its own
// words. Owned by Qt's accessibility cache: it goes when `holder` does.
class AnnouncementNotice : public QAccessibleObject {
public:
    AnnouncementNotice(QObject* holder, QString text);

    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    // Shown while it is the newest announcement; the change is sent to the
    // screen reader.
    void setShowing(bool showing);

private:
    QString m_text;
    bool m_showing = false;
};
