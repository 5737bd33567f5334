/*
 * Checks the two desktop-facing singletons in their testing state: the workspace writes down the
 * URLs it would have opened, and the pasteboard keeps its text in a test store. Both are shared by
 * the whole test program, so what one test leaves behind is visible to the next. The tests
 * therefore clear the recorded URLs or the stored text when they finish.
 */
#include "support/TestEnvironment.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "support/MessageCapture.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Workspace, RecordsInsteadOfOpeningWhileTesting) {
    MessageCapture::expectInTest(QStringLiteral("it does not exist"));
    MessageCapture::expectInTest(QStringLiteral("Refusing to open an invalid URL"));
    Workspace& w = Workspace::shared();
    ASSERT_TRUE(w.isRecording());  // the test main switched it on
    w.clearRecorded();

    QTemporaryDir dir;
    const QString file = dir.path() + "/brevant.log";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    EXPECT_TRUE(w.openUrl(QUrl(QStringLiteral("https://brevant.example/support/"))));
    EXPECT_TRUE(w.revealInFileManager(dir.path()));
    EXPECT_TRUE(w.revealInFileManager(file));  // a file shows its folder
    EXPECT_FALSE(w.revealInFileManager(dir.path() + "/missing"));
    EXPECT_FALSE(w.openUrl(QUrl()));

    // Five calls leave three entries. The two refused ones record nothing, and the file is
    // recorded as its folder, so that folder stands here twice: repeats are kept.
    const QList<QUrl> expected{QUrl(QStringLiteral("https://brevant.example/support/")),
                               QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dir.path())};
    EXPECT_EQ(w.recordedUrls(), expected);
    w.clearRecorded();
}

TEST(Pasteboard, TestStoreKeepsTextAwayFromTheRealClipboard) {
    Pasteboard& p = Pasteboard::shared();
    ASSERT_TRUE(p.isUsingTestStore());
    // Holds only while no earlier test has left text in the shared store.
    EXPECT_FALSE(p.text().has_value());
    p.setText(QStringLiteral("- [ ] Buy milk #home\n- [x] Ship release"));
    EXPECT_EQ(p.text(), std::optional<QString>(QStringLiteral("- [ ] Buy milk #home\n- [x] Ship release")));
    p.setText(QString());
    EXPECT_EQ(p.text(), std::optional<QString>(QString()));  // empty text is still text
    p.clear();
    EXPECT_FALSE(p.text().has_value());
}

// A bounded read of the test store answers at once, never with more than the limit.
TEST(Pasteboard, ABoundedReadOfTheTestStoreAnswersAtOnce) {
    Pasteboard& p = Pasteboard::shared();
    ASSERT_TRUE(p.isUsingTestStore());
    struct Case {
        std::optional<QString> stored;
        ClipboardRead::Status status;
    };
    // The limit below is 5: "12345" just fits, "123456" is refused as a whole and gives no text,
    // not its first five characters.
    const QList<Case> cases{
        {std::nullopt, ClipboardRead::Status::noText},
        {QStringLiteral("12345"), ClipboardRead::Status::text},
        {QStringLiteral("123456"), ClipboardRead::Status::tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString());
        p.clear();
        if (c.stored) p.setText(*c.stored);
        // The counter belongs to the shared object and includes earlier reads, so only the
        // difference counts.
        const int before = p.testStoreReads();
        std::optional<ClipboardRead> answer;
        QObject context;
        EXPECT_TRUE(p.readText(5, &context, [&](const ClipboardRead& read) { answer = read; }));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->text, c.status == ClipboardRead::Status::text ? *c.stored : QString());
        EXPECT_EQ(p.testStoreReads() - before, 1);
    }
    p.clear();
}
