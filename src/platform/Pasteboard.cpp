/*
 * Reads and writes the clipboard's plain text through Qt, through a direct X11 read on a worker
 * thread, or through an in-memory store for tests. Each operation on the text looks at the test
 * store first, under the mutex, and turns to the real clipboard only after releasing it. readText
 * alone may finish later: it picks a display under which to read over X, and without one falls
 * back to text().
 */
#include "platform/Pasteboard.h"

#include "platform/ContextContinuation.h"
#include "platform/X11SelectionReader.h"

#include <QClipboard>
#include <QFuture>
#include <QGuiApplication>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Turns a text already in memory into the result readText delivers. With maxLength 3, "abc" passes
// whole, while "abcd" gives tooLong and no text rather than a cut one. No text gives a default
// result.
ClipboardRead bounded(const std::optional<QString>& text, qsizetype maxLength) {
    if (!text) return {};
    if (text->size() > maxLength) return {ClipboardRead::Status::tooLong, {}, {}};
    return {ClipboardRead::Status::text, *text, {}};
}

}  // namespace

Pasteboard& Pasteboard::shared() {
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<QString> Pasteboard::text() const {
    {
        QMutexLocker lock(&m_mutex);
        if (m_testStore) {
            ++m_testReads;
            return m_testText;
        }
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

bool Pasteboard::readText(qsizetype maxLength, QObject* context,
                          std::function<void(const ClipboardRead&)> done) const {
    QString display;
    int timeout = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_testStore) {
            ++m_testReads;
            const ClipboardRead read = bounded(m_testText, maxLength);
            // done may call back into this object, whose mutex is not recursive, so the lock must
            // go before the call.
            lock.unlock();
            done(read);
            return true;
        }
        display = m_x11Display;
        timeout = m_x11Timeout;
    }
    // A display set by useX11Display wins on every platform, and then even our own clipboard is
    // read over X.
    if (display.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Text we put there ourselves is already in memory.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard && !clipboard->ownsClipboard()) display = qEnvironmentVariable("DISPLAY");
    }
    // text() takes the mutex itself, so this call has to stay outside the locked block above.
    if (display.isEmpty()) {
        done(bounded(text(), maxLength));
        return true;
    }
    // Display and timeout were copied out under the mutex, so the worker reads no member of this
    // object.
    thenIn(QtConcurrent::run(&X11SelectionReader::read, display.toLocal8Bit(), QByteArray("CLIPBOARD"), maxLength,
                             timeout),
           context, [done = std::move(done)](const ClipboardRead& read) { done(read); });
    return false;
}

bool Pasteboard::hasText() const {
    {
        QMutexLocker lock(&m_mutex);
        // Not counted in m_testReads, unlike text() and readText().
        if (m_testStore) return m_testText.has_value();
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    return data && data->hasText();
}

bool Pasteboard::setText(const QString& text) {
    {
        QMutexLocker lock(&m_mutex);
        if (m_testStore) {
            // A refused write leaves the stored text as it was.
            if (m_refuseWrites) return false;
            m_testText = text;
            return true;
        }
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // Qt reports nothing about the write; the clipboard holding the text
    // afterwards is the answer (it fails when the window system refuses us
    // the selection).
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    return data && data->hasText() && data->text() == text;
}

void Pasteboard::clear() {
    {
        QMutexLocker lock(&m_mutex);
        if (m_testStore) {
            m_testText.reset();
            return;
        }
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Clipboard);
}

// Every call starts from an empty store with writes allowed and no reads counted, so a refusal has
// to be set after this, not before.
void Pasteboard::useTestStore(bool on) {
    QMutexLocker lock(&m_mutex);
    m_testStore = on;
    m_refuseWrites = false;
    m_testReads = 0;
    m_testText.reset();
}

void Pasteboard::setTestStoreRefusesWrites(bool refuse) {
    QMutexLocker lock(&m_mutex);
    m_refuseWrites = refuse;
}

bool Pasteboard::isUsingTestStore() const {
    QMutexLocker lock(&m_mutex);
    return m_testStore;
}

void Pasteboard::useX11Display(const QString& name, int timeoutMs) {
    QMutexLocker lock(&m_mutex);
    m_x11Display = name;
    m_x11Timeout = timeoutMs;
}

int Pasteboard::testStoreReads() const {
    QMutexLocker lock(&m_mutex);
    return m_testReads;
}
