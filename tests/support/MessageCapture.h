#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// One Qt message as it was reported.
struct CapturedMessage {
    QtMsgType type;
    QString category;
    QString message;
};

// Whether a message, unless the test named it, fails the test it comes in:
// every warning and critical message, whoever sends it. Qt's own (its "qt."
// categories and the uncategorised ones of its classes: "Negative sizes", a
// failed connect, a parent in another thread) say the code under test misused
// Qt. The program's own (its net.maelbrook... categories: notices, warnings
// and errors) say it met a condition it had to report, a damaged file, a
// source that is away, a save that failed: a test that provokes one on
// purpose names it, and one that nobody provoked is a fault the test would
// otherwise pass over. Debug and info messages never fail, nor a few
// messages of the machines the tests run on (a platform without a window
// manager, no sound device).
bool failsUnlessNamed(const CapturedMessage& message);
// "warning (qt.widgets): Negative sizes ..." for a failure text.
QString describeMessage(const CapturedMessage& message);

// Catches every Qt message of the process (from any thread) while alive, and
// keeps it out of the test output. Captures may nest: each one starts empty
// and receives every message until it ends, whatever the others do, and the
// handler in place before the first one comes back when the last one ends.
//
// A capture does not hide faults: a message that fails unless named (above)
// and that the test did not name fails the test once the last capture
// holding it lets it go (it ends, or is cleared). A test names a message by
// expecting it (expect, expectCategory) before or after it comes, or by
// looking for it (contains, count, records of a category): a check for a
// message is what a test that provokes it on purpose makes anyway. Any
// capture holding a message can name it.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Names every message, caught or to come, whose text contains `text`,
    // matches `pattern` or comes in `category`.
    void expect(const QString& text);
    void expect(const QRegularExpression& pattern);
    void expectCategory(const QString& category);

    // Names, until the running test ends (its set-up and tear-down
    // included), every message whose text contains `text` or matches
    // `pattern`, whichever capture catches it, or none: for a test that
    // provokes a record on purpose in code it does not hold a capture
    // around (a fixture's set-up, a load on another thread, a tear-down).
    static void expectInTest(const QString& text);
    static void expectInTest(const QRegularExpression& pattern);
    // Whether a name given for the running test takes the message.
    static bool namedInTest(const CapturedMessage& message);
    // Drops the names given for the test that ended.
    static void endTest();

    // The message texts, oldest first.
    QStringList lines() const;
    // The messages of one category (all of them for an empty one); a
    // category's messages are named by asking for them.
    QList<CapturedMessage> records(const QString& category = {}) const;
    // How many messages contain the text; those are named.
    int count(const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }
    // Lets go of the messages caught so far (a fault among them fails the
    // test now, as at the end).
    void clear();

private:
    struct Entry;
    struct Rule {
        enum Kind { text, pattern, category } kind;
        QString value;
        QRegularExpression expression;
        bool names(const CapturedMessage& message) const;
    };

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void addTestRule(Rule rule);
    // The names given for the running test; guarded as the captures are.
    static QList<Rule>& testRules();
    static bool namedInTestLocked(const CapturedMessage& message);
    // Drops this capture's hold on its entries; answers those that fail.
    QList<CapturedMessage> releaseLocked();
    void addRule(Rule rule);

    QList<std::shared_ptr<Entry>> m_entries;
    QList<Rule> m_rules;
};
