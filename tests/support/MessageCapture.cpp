#include "support/MessageCapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// One lock for the live captures and their lines, never freed: the file log's
// worker reports from its own thread, and a message it is handing over must
// neither reach a capture that is being destroyed nor find the lock gone
// while the process exits.
QMutex& guard() {
    static QMutex* const mutex = new QMutex;
    return *mutex;
}

// Guarded by guard(); never freed for the same reason.
QList<MessageCapture*>& live() {
    static QList<MessageCapture*>* const captures = new QList<MessageCapture*>;
    return *captures;
}

QtMessageHandler previousHandler = nullptr;

}  // namespace

MessageCapture::MessageCapture() {
    QMutexLocker lock(&guard());
    if (live().isEmpty()) previousHandler = qInstallMessageHandler(&MessageCapture::handle);
    live().append(this);
}

MessageCapture::~MessageCapture() {
    QMutexLocker lock(&guard());
    live().removeOne(this);
    if (live().isEmpty()) {
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
    }
}

void MessageCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const CapturedMessage record{type, QString::fromUtf8(context.category ? context.category : ""), message};
    QMutexLocker lock(&guard());
    for (MessageCapture* capture : live()) capture->m_records.append(record);
}

QStringList MessageCapture::lines() const {
    QMutexLocker lock(&guard());
    QStringList out;
    out.reserve(m_records.size());
    for (const CapturedMessage& r : m_records) out.append(r.message);
    return out;
}

QList<CapturedMessage> MessageCapture::records(const QString& category) const {
    QMutexLocker lock(&guard());
    if (category.isEmpty()) return m_records;
    QList<CapturedMessage> out;
    for (const CapturedMessage& r : m_records)
        if (r.category == category) out.append(r);
    return out;
}

int MessageCapture::count(const QString& text) const {
    QMutexLocker lock(&guard());
    int n = 0;
    for (const CapturedMessage& r : m_records)
        if (r.message.contains(text)) ++n;
    return n;
}

void MessageCapture::clear() {
    QMutexLocker lock(&guard());
    m_records.clear();
}
