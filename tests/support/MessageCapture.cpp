#include "support/MessageCapture.h"

#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

// Known messages that are no fault of ours, each with the reason.
struct ToleratedMessage {
    const char* text;  // a part of the message
    const char* reason;
};
constexpr ToleratedMessage toleratedMessages[] = {
    // The offscreen platform the widget tests run on has no window manager:
    // its windows cannot be raised, hint their sizes or grab the keyboard,
    // and it says so for each call the real window makes (X implements them).
    {"This plugin does not support propagateSizeHints()", "offscreen platform, no window manager"},
    {"This plugin does not support raise()", "offscreen platform, no window manager"},
    {"This plugin does not support grabbing the keyboard", "offscreen platform, no window manager"},
    // The machines the tests run on have no sound device: the sound module
    // then plays nothing, as it does for a user without one.
    {"No audio device detected", "no sound device on the test machine"},
    {"PulseAudioService: pa_context_connect() failed", "no sound server on the test machine"},
};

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

// Reports the faults a capture let go of, outside the lock: GoogleTest's
// report must not wait on a message another thread is handing over.
void failFor(const QList<CapturedMessage>& faults) {
    if (faults.isEmpty()) return;
    constexpr int shown = 20;
    std::string text;
    for (int i = 0; i < faults.size() && i < shown; ++i) text += "\n  " + describeMessage(faults[i]).toStdString();
    if (faults.size() > shown) text += "\n  ... and " + std::to_string(faults.size() - shown) + " more";
    ADD_FAILURE() << faults.size() << " message(s) came that the test did not name (expect() them if provoked on "
                  << "purpose):" << text;
}

}  // namespace

// Guarded by guard(). Shared by every capture alive when the message came.
struct MessageCapture::Entry {
    CapturedMessage message;
    int holders = 0;
    bool named = false;
};

bool failsUnlessNamed(const CapturedMessage& message) {
    if (message.type != QtWarningMsg && message.type != QtCriticalMsg) return false;
    for (const ToleratedMessage& tolerated : toleratedMessages)
        if (message.message.contains(QLatin1String(tolerated.text))) return false;
    return true;
}

QString describeMessage(const CapturedMessage& message) {
    const char* type = message.type == QtCriticalMsg  ? "critical"
                       : message.type == QtWarningMsg ? "warning"
                       : message.type == QtInfoMsg    ? "info"
                       : message.type == QtDebugMsg   ? "debug"
                                                      : "fatal";
    const QString category = message.category.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(message.category);
    return QString::fromLatin1(type) + category + QStringLiteral(": ") + message.message;
}

bool MessageCapture::Rule::names(const CapturedMessage& message) const {
    switch (kind) {
    case text: return message.message.contains(value);
    case pattern: return expression.match(message.message).hasMatch();
    case category: return message.category == value;
    }
    return false;
}

MessageCapture::MessageCapture() {
    QMutexLocker lock(&guard());
    if (live().isEmpty()) previousHandler = qInstallMessageHandler(&MessageCapture::handle);
    live().append(this);
}

MessageCapture::~MessageCapture() {
    QList<CapturedMessage> faults;
    {
        QMutexLocker lock(&guard());
        live().removeOne(this);
        if (live().isEmpty()) {
            qInstallMessageHandler(previousHandler);
            previousHandler = nullptr;
        }
        faults = releaseLocked();
    }
    failFor(faults);
}

// Never freed, as live().
QList<MessageCapture::Rule>& MessageCapture::testRules() {
    static QList<MessageCapture::Rule>* const rules = new QList<MessageCapture::Rule>;
    return *rules;
}

bool MessageCapture::namedInTestLocked(const CapturedMessage& message) {
    for (const Rule& rule : std::as_const(testRules()))
        if (rule.names(message)) return true;
    return false;
}

void MessageCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    auto entry = std::make_shared<Entry>();
    entry->message = {type, QString::fromUtf8(context.category ? context.category : ""), message};
    QMutexLocker lock(&guard());
    entry->holders = int(live().size());
    entry->named = namedInTestLocked(entry->message);
    for (MessageCapture* capture : live()) {
        capture->m_entries.append(entry);
        for (const Rule& rule : std::as_const(capture->m_rules))
            if (!entry->named && rule.names(entry->message)) entry->named = true;
    }
}

QList<CapturedMessage> MessageCapture::releaseLocked() {
    QList<CapturedMessage> faults;
    for (const std::shared_ptr<Entry>& entry : std::as_const(m_entries))
        if (--entry->holders == 0 && !entry->named && failsUnlessNamed(entry->message))
            faults.append(entry->message);
    m_entries.clear();
    return faults;
}

void MessageCapture::addRule(Rule rule) {
    QMutexLocker lock(&guard());
    for (const std::shared_ptr<Entry>& entry : std::as_const(m_entries))
        if (!entry->named && rule.names(entry->message)) entry->named = true;
    m_rules.append(std::move(rule));
}

void MessageCapture::addTestRule(Rule rule) {
    QMutexLocker lock(&guard());
    for (MessageCapture* capture : std::as_const(live()))
        for (const std::shared_ptr<Entry>& entry : std::as_const(capture->m_entries))
            if (!entry->named && rule.names(entry->message)) entry->named = true;
    testRules().append(std::move(rule));
}

void MessageCapture::expectInTest(const QString& text) { addTestRule({Rule::text, text, {}}); }

void MessageCapture::expectInTest(const QRegularExpression& pattern) { addTestRule({Rule::pattern, {}, pattern}); }

bool MessageCapture::namedInTest(const CapturedMessage& message) {
    QMutexLocker lock(&guard());
    return namedInTestLocked(message);
}

void MessageCapture::endTest() {
    QMutexLocker lock(&guard());
    testRules().clear();
}

void MessageCapture::expect(const QString& text) { addRule({Rule::text, text, {}}); }

void MessageCapture::expect(const QRegularExpression& pattern) { addRule({Rule::pattern, {}, pattern}); }

void MessageCapture::expectCategory(const QString& category) { addRule({Rule::category, category, {}}); }

QStringList MessageCapture::lines() const {
    QMutexLocker lock(&guard());
    QStringList out;
    out.reserve(m_entries.size());
    for (const std::shared_ptr<Entry>& entry : m_entries) out.append(entry->message.message);
    return out;
}

QList<CapturedMessage> MessageCapture::records(const QString& category) const {
    QMutexLocker lock(&guard());
    QList<CapturedMessage> out;
    for (const std::shared_ptr<Entry>& entry : m_entries) {
        if (!category.isEmpty() && entry->message.category != category) continue;
        if (!category.isEmpty()) entry->named = true;
        out.append(entry->message);
    }
    return out;
}

int MessageCapture::count(const QString& text) const {
    QMutexLocker lock(&guard());
    int n = 0;
    for (const std::shared_ptr<Entry>& entry : m_entries)
        if (entry->message.message.contains(text)) {
            entry->named = true;
            ++n;
        }
    return n;
}

void MessageCapture::clear() {
    QList<CapturedMessage> faults;
    {
        QMutexLocker lock(&guard());
        faults = releaseLocked();
    }
    failFor(faults);
}
