#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One Qt message as it was reported.
struct CapturedMessage {
    QtMsgType type;
    QString category;
    QString message;
};

// Catches every Qt message of the process (from any thread) while alive, and
// keeps it out of the test output. Captures may nest: each one starts empty
// and receives every message until it ends, whatever the others do, and the
// handler in place before the first one comes back when the last one ends.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // The message texts, oldest first.
    QStringList lines() const;
    // The messages of one category (all of them for an empty one).
    QList<CapturedMessage> records(const QString& category = {}) const;
    // How many messages contain the text.
    int count(const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QList<CapturedMessage> m_records;
};
