#pragma once

#include <QMutex>
#include <QString>

#include <optional>

// Plain-text access to the system clipboard. With the test store switched
// on, reads and writes go to a private in-memory text instead, so tests never
// touch the user's clipboard.
class Pasteboard {
public:
    static Pasteboard& shared();

    // The clipboard's text, or nothing when it holds no text.
    std::optional<QString> text() const;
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

private:
    Pasteboard() = default;

    mutable QMutex m_mutex;
    bool m_testStore = false;
    bool m_refuseWrites = false;
    mutable int m_testReads = 0;
    std::optional<QString> m_testText;
};
