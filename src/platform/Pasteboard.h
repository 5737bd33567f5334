#pragma once

#include "platform/ClipboardRead.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// Plain-text access to the system clipboard. With the test store switched
// on, reads and writes go to a private in-memory text instead, so tests never
// touch the user's clipboard.
class Pasteboard {
public:
    static Pasteboard& shared();

    // The clipboard's text, or nothing when it holds no text.
    std::optional<QString> text() const;
    // Reads the clipboard's text, up to maxLength characters, and hands it to
    // done on the context's thread (never once the context is gone). Under
    // X11 another program's text is fetched on a worker thread, so a slow
    // owner or megabytes of text do not freeze the window; elsewhere (and
    // from the test store or our own clipboard) done runs before this
    // returns. Whether done has already run.
    bool readText(qsizetype maxLength, QObject* context, std::function<void(const ClipboardRead&)> done) const;
    // Whether the clipboard offers text, from its formats alone: the text
    // itself (which may be megabytes from another program) is not fetched.
    bool hasText() const;
    // Whether the clipboard took the text.
    bool setText(const QString& text);
    void clear();

    void useTestStore(bool on);
    bool isUsingTestStore() const;
    // The test store refuses every write while on (as a clipboard owned by
    // another program may); switching the test store on or off resets it.
    void setTestStoreRefusesWrites(bool refuse);
    // How often the test store's text was read since it was switched on.
    int testStoreReads() const;
    // Sends bounded reads over X to that display (tests point them at an X
    // server of their own while the application runs elsewhere); empty: the
    // application's own display when it runs under X11.
    void useX11Display(const QString& name, int timeoutMs = defaultX11Timeout);
    static constexpr int defaultX11Timeout = 5000;

private:
    Pasteboard() = default;

    mutable QMutex m_mutex;
    bool m_testStore = false;
    bool m_refuseWrites = false;
    mutable int m_testReads = 0;
    std::optional<QString> m_testText;
    QString m_x11Display;
    int m_x11Timeout = defaultX11Timeout;
};
