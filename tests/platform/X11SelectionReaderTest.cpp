#include "platform/Pasteboard.h"
#include "platform/X11SelectionReader.h"
#include "support/X11Clipboard.h"

#include <QCoreApplication>
#include <QObject>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Lines with two-, three- and four-byte characters, so parts split them.
QByteArray listText(int lines) {
    QString text;
    for (int i = 1; i <= lines; ++i) text += QStringLiteral("- [ ] Café – 日本 🎉 task %1 #home\n").arg(i);
    return text.toUtf8();
}

class X11Selection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display = std::make_unique<XvfbDisplay>(); }
    static void TearDownTestSuite() { display.reset(); }
    void SetUp() override {
        // CI has Xvfb: a display that cannot be started is a failure, not a skip.
        ASSERT_FALSE(display->name().isEmpty()) << "could not start Xvfb: " << display->problem().constData();
    }
    static ClipboardRead read(qsizetype maxLength = 100000, int timeoutMs = 3000) {
        return X11SelectionReader::read(display->name(), "CLIPBOARD", maxLength, timeoutMs);
    }
    static std::unique_ptr<XvfbDisplay> display;
};
std::unique_ptr<XvfbDisplay> X11Selection::display;

TEST_F(X11Selection, ReadsTheOwnersTextWholeOrInPartsWithinTheLimit) {
    struct Case {
        const char* name;
        QByteArray text;
        X11ClipboardOwner::Options options;
        qsizetype maxLength;
        ClipboardRead::Status status;
    };
    const QByteArray list = listText(1500);  // ~60 KB, under 50,000 characters
    const QList<Case> cases{
        {"one property", list, {}, 100000, ClipboardRead::Status::text},
        {"INCR in odd-sized parts", list, {.partSize = 4093}, 100000, ClipboardRead::Status::text},
        {"exactly at the limit", list, {.partSize = 1000}, QString::fromUtf8(list).size(), ClipboardRead::Status::text},
        {"one character over", list, {.partSize = 1000}, QString::fromUtf8(list).size() - 1,
         ClipboardRead::Status::tooLong},
        {"over in one property", QByteArray(300000, 'a'), {}, 100000, ClipboardRead::Status::tooLong},
        {"no text offered", list, {.offerText = false}, 100000, ClipboardRead::Status::noText},
        {"empty text", QByteArray(), {}, 100000, ClipboardRead::Status::text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11ClipboardOwner owner(display->name(), c.text, c.options);
        ASSERT_TRUE(owner.owns());
        const ClipboardRead result = read(c.maxLength);
        EXPECT_EQ(result.status, c.status) << result.problem.toStdString();
        if (c.status == ClipboardRead::Status::text) { EXPECT_EQ(result.text, QString::fromUtf8(c.text)); }
        else { EXPECT_TRUE(result.text.isEmpty()); }
        EXPECT_GE(owner.requests(), 1);
    }
}

// A huge text sent in parts is refused at the limit, and its transfer is
// still taken to its end (the parts past the limit deleted unread), so the
// owner is free to answer the next read.
TEST_F(X11Selection, AHugeTransferOverTheLimitIsRefusedAndEndedForTheOwner) {
    const qsizetype partSize = 256 * 1024;
    const QByteArray huge = QByteArray("- [ ] ") + QByteArray(10 * 1024 * 1024, 'a');
    X11ClipboardOwner owner(display->name(), huge, {.partSize = int(partSize)});
    ASSERT_TRUE(owner.owns());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const ClipboardRead result = read(100000);
        EXPECT_EQ(result.status, ClipboardRead::Status::tooLong) << result.problem.toStdString();
        EXPECT_TRUE(result.text.isEmpty());
        // Every part and the empty one that ends the transfer.
        EXPECT_EQ(owner.partsSent(), attempt * ((huge.size() + partSize - 1) / partSize + 1));
    }
}

// Another program (xclip, which serves one transfer at a time) holding a
// megabyte: every paste hears that the text is too long, never that the
// program did not answer, and a read that allows it gets the whole text.
TEST_F(X11Selection, AProgramHoldingAMegabyteIsToldTooLongEveryTime) {
    const QByteArray megabyte = QByteArray("- [ ] ") + QByteArray(1024 * 1024, 'a');
    const XclipOwner xclip(display->name(), megabyte);
    ASSERT_TRUE(xclip.started()) << "xclip could not be run";
    ASSERT_TRUE(QTest::qWaitFor([] { return read(1).status != ClipboardRead::Status::noText; }, 5000));
    for (const qsizetype limit : {qsizetype(10000), qsizetype(100000), qsizetype(10000)}) {
        SCOPED_TRACE(limit);
        const ClipboardRead result = read(limit);
        EXPECT_EQ(result.status, ClipboardRead::Status::tooLong) << result.problem.toStdString();
    }
    const ClipboardRead whole = read(2 * megabyte.size());
    EXPECT_EQ(whole.status, ClipboardRead::Status::text) << whole.problem.toStdString();
    EXPECT_EQ(whole.text.size(), megabyte.size());
}

TEST_F(X11Selection, NoOwnerIsNoTextAndASilentOwnerTimesOut) {
    EXPECT_EQ(read().status, ClipboardRead::Status::noText);

    for (const auto& [name, options] : {std::pair{"never answers", X11ClipboardOwner::Options{.holdAnswers = true}},
                                        std::pair{"stops mid-transfer",
                                                  X11ClipboardOwner::Options{.partSize = 1000, .stopAfterParts = 3}}}) {
        SCOPED_TRACE(name);
        X11ClipboardOwner owner(display->name(), listText(200), options);
        ASSERT_TRUE(owner.owns());
        const ClipboardRead result = read(100000, 300);
        EXPECT_EQ(result.status, ClipboardRead::Status::failed);
        EXPECT_FALSE(result.problem.isEmpty());
    }

    const ClipboardRead nowhere = X11SelectionReader::read(":4999", "CLIPBOARD", 100, 300);
    EXPECT_EQ(nowhere.status, ClipboardRead::Status::failed);
}

// Through the pasteboard: the read runs off the calling thread and its answer
// comes back on the context's thread, never after the context is gone.
TEST_F(X11Selection, ThePasteboardAnswersOnTheContextsThreadAndNotAfterIt) {
    Pasteboard& pasteboard = Pasteboard::shared();
    pasteboard.useTestStore(false);
    pasteboard.useX11Display(QString::fromLatin1(display->name()));
    const auto restore = qScopeGuard([&] {
        pasteboard.useX11Display(QString());
        pasteboard.useTestStore(true);
    });
    const QByteArray list = listText(20);
    const X11ClipboardOwner::Options held{.holdAnswers = true};
    auto owner = std::make_unique<X11ClipboardOwner>(display->name(), list, held);
    ASSERT_TRUE(owner->owns());

    QObject context;
    std::optional<ClipboardRead> answer;
    QThread* answeredOn = nullptr;
    EXPECT_FALSE(pasteboard.readText(100000, &context, [&](const ClipboardRead& read) {
        answer = read;
        answeredOn = QThread::currentThread();
    }));
    QTest::qWait(100);
    EXPECT_FALSE(answer);  // the owner has not answered; the caller was not held up
    owner->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, ClipboardRead::Status::text);
    EXPECT_EQ(answer->text, QString::fromUtf8(list));
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());

    owner = std::make_unique<X11ClipboardOwner>(display->name(), list, held);
    bool called = false;
    {
        QObject gone;
        pasteboard.readText(100000, &gone, [&](const ClipboardRead&) { called = true; });
    }
    owner->release();
    // The read runs on Qt's global pool and, once done, has handed its answer
    // to the application's thread: the answer is delivered or dropped by the
    // time the posted events are through.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    EXPECT_GE(owner->requests(), 1);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
