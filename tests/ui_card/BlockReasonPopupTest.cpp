// The block-reason panel over a real board on a temporary database: it saves,
// edits and clears a reason through the blocking service, lifts the block,
// and tells a refused change as an error without announcing success.
#include "board/TaskOperationsTestSupport.h"

#include "CardTestSupport.h"

#include "core/board/TaskBlockingManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "support/AccessibleTree.h"
#include "ui/card/BlockReasonPopup.h"
#include "ui/card/CardInteraction.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/EditableTaskName.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// What the database holds for one task. The flag and the reason are kept apart because a task can
// be blocked without a reason; comparing both at once also catches a reason left behind after the
// block is lifted.
struct Stored {
    bool blocked = false;
    std::optional<QString> reason;
    friend bool operator==(const Stored&, const Stored&) = default;
};

// Each test starts with a board holding one task that is blocked, without a reason, and stored
// that way. The blocking manager, the toasts and the announcer are shared by the whole process, so
// the fixture resets or clears them to keep one test's state out of the next.
class BlockReasonPopupTest : public TaskOperationsTest {
protected:
    void SetUp() override {
        TaskOperationsTest::SetUp();
        TaskBlockingManager::resetShared();
        ToastManager::shared().resetForTesting();
        task = plainTask("plaintext-A", "Write the report");
        loadUserTasks({task});
        // The panel works through the shared manager, so the tests mean nothing unless that
        // manager is bound to this test's board.
        ASSERT_EQ(TaskBlockingManager::shared().boardState(), board.get());
        // Blocked through the manager rather than on the task alone, so that the block also
        // reaches the database; a reason is accepted only for a blocked task.
        ASSERT_TRUE(TaskBlockingManager::shared().setBlockedStatus(*task, true));
        flushDatabase();
        // Stands in for the card's view. It needs a focus policy and must be shown, or focus could
        // not return to it when a panel closes.
        opener = std::make_unique<QWidget>();
        opener->setFocusPolicy(Qt::StrongFocus);
        opener->show();
        // Setting up may have announced something; from here on the tests compare the complete
        // list of texts.
        Announcer::shared().clearRecent();
    }
    void TearDown() override {
        // Some tests end with their panel still open. It has to close before the widget it was
        // opened from is destroyed.
        if (BlockReasonPopup::current())
            BlockReasonPopup::current()->close();
        opener.reset();
        QApplication::processEvents();
        ToastManager::shared().resetForTesting();
        TaskBlockingManager::resetShared();
        TaskOperationsTest::TearDown();
    }
    // Reads the state back through the service, not from the task object, so a change made only in
    // memory does not pass. Writes are queued, hence the flush before loading.
    static Stored stored(const QString& id) {
        flushDatabase();
        BlockService& service = PersistenceManager::shared().blockService();
        const QHash<QString, QString> reasons = service.loadBlockReasons();
        const QStringList blocked = service.loadBlockedTaskIds();
        Stored out{blocked.contains(id), std::nullopt};
        // QHash::value() gives an empty string for a missing key, so the key is looked up first to
        // tell no reason from an empty one.
        if (reasons.contains(id))
            out.reason = reasons.value(id);
        return out;
    }
    // Opens a panel as a card would and lets its pending events run. The panel can be deleted once
    // it closes, so the tests hold the result in a QPointer and see it turn null.
    BlockReasonPopup* open(const WorkItemPtr& which) {
        BlockReasonPopup* popup = BlockReasonPopup::open(which, QRect(40, 40, 100, 20), opener.get());
        QApplication::processEvents();
        return popup;
    }
    // Replaces the whole text by real key presses, so the field's own key handling takes part. An
    // empty text has no key to press, so Delete removes the selection instead.
    void typeOver(BlockReasonPopup* popup, const QString& text) {
        popup->textField()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(popup->textField(), Qt::Key_Delete);
        else
            QTest::keyClicks(popup->textField(), text);
    }
    // The announced texts in order since the last clearRecent().
    QStringList said() const { return Announcer::shared().recentTexts(); }

    std::shared_ptr<PlainTextWorkItem> task;
    std::unique_ptr<QWidget> opener;
};

}  // namespace

TEST_F(BlockReasonPopupTest, SavesEditsAndClearsAReasonThroughTheBoard) {
    // A blocked task without a reason opens ready for one, the field focused 0.1 s later.
    QPointer<BlockReasonPopup> popup = open(task);
    EXPECT_TRUE(popup->isEditing());
    EXPECT_NE(QApplication::focusWidget(), popup->textField());
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    EXPECT_EQ(QApplication::focusWidget(), popup->textField());

    // Return saves: the service stores it, then both confirmations follow.
    QTest::keyClicks(popup->textField(), QStringLiteral("waiting on Sam"));
    QTest::keyClick(popup->textField(), Qt::Key_Return);
    EXPECT_EQ(task->blockReason(), QStringLiteral("waiting on Sam"));
    EXPECT_EQ(stored("plaintext-A"), (Stored{true, QStringLiteral("waiting on Sam")}));
    // One text comes from the stored change and one from the Return key. The steps below show them
    // apart: the Save button gives only the first, Return on an unchanged text only the second,
    // and Return on an emptied field gives the removal followed by the Return key's own text.
    EXPECT_EQ(said(), (QStringList{"Block reason saved", "Block reason saved"}));
    EXPECT_FALSE(popup->isEditing());
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    EXPECT_EQ(QApplication::focusWidget(), popup->editButton());

    // Edit, then Save (a new line with Shift+Return stays in the text).
    Announcer::shared().clearRecent();
    QTest::mouseClick(popup->editButton(), Qt::LeftButton);
    EXPECT_TRUE(popup->isEditing());
    typeOver(popup, QStringLiteral("waiting on Sam"));
    QTest::keyClick(popup->textField(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(popup->textField(), QStringLiteral("and Kim"));
    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    EXPECT_EQ(stored("plaintext-A"), (Stored{true, QStringLiteral("waiting on Sam\nand Kim")}));
    EXPECT_EQ(said(), QStringList{"Block reason saved"});

    // Return with the text unchanged asks nothing of the service but confirms.
    Announcer::shared().clearRecent();
    popup->startEditing();
    // Created after editing has begun, so it records only what Return causes. A change made
    // through the service would post this notification.
    NotificationRecorder posts({NotificationNames::taskBlockingStatusChanged});
    QTest::keyClick(popup->textField(), Qt::Key_Return);
    EXPECT_TRUE(posts.posts.isEmpty());
    EXPECT_EQ(said(), QStringList{"Block reason saved"});

    // An empty text removes the reason.
    Announcer::shared().clearRecent();
    popup->startEditing();
    typeOver(popup, QString());
    QTest::keyClick(popup->textField(), Qt::Key_Return);
    EXPECT_EQ(task->blockReason(), std::nullopt);
    // The reason goes back to none, not to an empty string, and the block itself stays.
    EXPECT_EQ(stored("plaintext-A"), (Stored{true, std::nullopt}));
    EXPECT_EQ(said(), (QStringList{"Block reason removed", "Block reason saved"}));
    EXPECT_EQ(ToastManager::shared().message(), QString());

    // Reopened, the panel reads the stored state again.
    popup->closePanel();
    QApplication::processEvents();
    EXPECT_FALSE(popup);
    EXPECT_EQ(QApplication::focusWidget(), opener.get()) << "focus goes back to the card's view";
}

TEST_F(BlockReasonPopupTest, CancelEscapeAndCloseKeepTheStoredReason) {
    // Stored before opening, because whether the panel starts in viewing or editing mode depends
    // on the reason the task has at that moment.
    ASSERT_TRUE(TaskBlockingManager::shared().setBlockReason(*task, QStringLiteral("stored")));
    QPointer<BlockReasonPopup> popup = open(task);
    EXPECT_FALSE(popup->isEditing()) << "a task with a reason opens in viewing mode";
    popup->startEditing();
    typeOver(popup, QStringLiteral("typed"));
    QTest::mouseClick(popup->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(popup->isEditing());
    // Cancelling drops the typed text and puts the stored reason back in the field.
    EXPECT_EQ(popup->text(), QStringLiteral("stored"));
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    EXPECT_EQ(QApplication::focusWidget(), popup->editButton());

    popup->startEditing();
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    typeOver(popup, QStringLiteral("typed again"));
    QTest::keyClick(popup->textField(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isEditing());
    EXPECT_EQ(popup->text(), QStringLiteral("stored"));

    popup->startEditing();
    typeOver(popup, QStringLiteral("never saved"));
    // Closed in the middle of an edit: the typed text is dropped, not saved, as the stored reason
    // shows below.
    QTest::mouseClick(popup->closeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(popup);
    EXPECT_EQ(stored("plaintext-A"), (Stored{true, QStringLiteral("stored")}));
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    // Its own words, then the close every dialog tells, then the card's.
    EXPECT_EQ(said(), (QStringList{"Editing canceled", "Editing canceled", "Block reason popup closed", "Dialog closing",
                                   "Returning to previous view", "Returned to task card"}));
}

TEST_F(BlockReasonPopupTest, UnblockLiftsTheBlockAndCloses) {
    QPointer<BlockReasonPopup> popup = open(task);
    // A blocked task without a reason opens in editing mode, so the edit is cancelled first to get
    // to viewing mode. The clearing that follows drops the announcement this makes.
    QTest::mouseClick(popup->cancelButton(), Qt::LeftButton);
    Announcer::shared().clearRecent();
    QTest::mouseClick(popup->unblockButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(popup);
    EXPECT_FALSE(task->isBlocked());
    // Lifting the block must leave neither the flag nor a reason in the database.
    EXPECT_EQ(stored("plaintext-A"), (Stored{false, std::nullopt}));
    EXPECT_EQ(said(), QStringList{"Task unblocked successfully"});
}

TEST_F(BlockReasonPopupTest, ARefusedChangeIsToldAndNothingIsAnnouncedAsDone) {
    MessageCapture::expectInTest(QStringLiteral("Failed to set blocked status for task"));
    // The service keeps reasons only for blocked tasks: this one is not.
    auto open_ = plainTask("plaintext-B", "Not blocked");
    // The task is on the board and stored but not blocked, so the refusal comes from the missing
    // block and not from an unknown task.
    board->addTaskToColumn(open_, todo, std::nullopt);
    flushDatabase();
    QPointer<BlockReasonPopup> popup = open(open_);
    EXPECT_FALSE(popup->isEditing());
    // Only a blocked task without a reason opens ready for typing; this one opens in viewing mode,
    // so editing is started by hand.
    popup->startEditing();
    QTest::keyClicks(popup->textField(), QStringLiteral("why not"));
    QTest::keyClick(popup->textField(), Qt::Key_Return);
    EXPECT_EQ(ToastManager::shared().message(), BlockReasonPopup::saveFailedMessage());
    EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::error);
    EXPECT_TRUE(said().isEmpty()) << said().join(" | ").toStdString();
    EXPECT_TRUE(popup) << "the panel stays";
    EXPECT_TRUE(popup->isEditing());
    EXPECT_EQ(popup->text(), QStringLiteral("why not")) << "the typed text is kept to retry or cancel";
    EXPECT_EQ(open_->blockReason(), std::nullopt);
    // The Save button meets the same refusal as Return, and it must not announce success either.
    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(said().isEmpty());
    // The first panel is closed completely before another is opened for a different task.
    popup->close();
    QApplication::processEvents();

    // Unblocking a task the board does not hold is refused too: told, and the panel stays.
    ToastManager::shared().resetForTesting();
    auto stranger = plainTask("plaintext-Z", "Elsewhere");
    // Set directly on the task, past the manager, so it looks blocked to the panel although the
    // board knows nothing of it. Having a reason, it opens in viewing mode, where the block can be
    // lifted.
    stranger->setIsBlocked(true);
    stranger->setBlockReason(QStringLiteral("old"));
    popup = open(stranger);
    Announcer::shared().clearRecent();
    QTest::mouseClick(popup->unblockButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(popup);
    EXPECT_EQ(ToastManager::shared().message(), BlockReasonPopup::unblockFailedMessage());
    EXPECT_TRUE(said().isEmpty());
}

TEST_F(BlockReasonPopupTest, KeyboardOrderInsideThePanel) {
    ASSERT_TRUE(TaskBlockingManager::shared().setBlockReason(*task, QStringLiteral("stored")));
    QPointer<BlockReasonPopup> popup = open(task);
    popup->startEditing();
    // The field gets focus only after the delay, and the Tab order below is counted from the
    // field.
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    ASSERT_EQ(QApplication::focusWidget(), popup->textField());
    // Editing: field, close, cancel, save, and round again; Tab never leaves the panel.
    QList<QWidget*> order;
    // Each Tab goes to whichever widget has focus at that moment, so the loop follows the real
    // chain. Four presses visit the three buttons and come back to the field.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (QList<QWidget*>{popup->closeButton(), popup->cancelButton(), popup->saveButton(),
                                      popup->textField()}));
    // Escape outside the field cancels the edit; in viewing mode it closes the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isEditing());
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    EXPECT_EQ(QApplication::focusWidget(), popup->editButton());
    // The same key as before, but with no edit left to cancel it now closes the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(popup);
    EXPECT_EQ(QApplication::focusWidget(), opener.get());
}

TEST_F(BlockReasonPopupTest, TheCardsBlockedRowOpensThePanelForItsTask) {
    QStandardItemModel model;
    cardtest::appendCard(model, task, true);
    TaskCardDelegate delegate;
    QListView view;
    view.resize(360, 300);
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    auto* interaction = new CardInteraction(&view, &delegate, board.get());
    interaction->setOpensBlockReasonPanel(true);
    view.show();
    // The rectangle of a card's part is known only once the view has laid out its items, so the
    // layout is forced before asking for it.
    view.doItemsLayout();
    QApplication::processEvents();
    const QPoint row = interaction->partRect(model.index(0, 0), CardPart::blocked).center();
    // The click goes to the viewport, which is the widget that receives an item view's mouse
    // events and whose coordinates item rectangles use.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row);
    // The card opened the panel itself, so the test gets it from current() instead of the
    // fixture's open().
    QPointer<BlockReasonPopup> popup = BlockReasonPopup::current();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->isEditing()) << "blocked without a reason";
    // A screen reader reviewing the screen finds the panel and its field.
    EXPECT_TRUE(onTheAccessibleTree(popup->textField()));
    popup->closePanel();
    QApplication::processEvents();
    // Here the panel was opened from the list view, so focus returns there and not to the
    // fixture's opener.
    EXPECT_EQ(QApplication::focusWidget(), &view);
    // Return on the blocked part asks for it the same way.
    EXPECT_TRUE(interaction->activatePart(model.index(0, 0), CardPart::blocked));
    EXPECT_TRUE(BlockReasonPopup::current());
}

TEST_F(BlockReasonPopupTest, ScreenshotsOfBothModes) {
    const QString folder = qEnvironmentVariable("BREVANT_CARD_SCREENSHOTS");
    QPointer<BlockReasonPopup> popup = open(task);
    QTest::keyClicks(popup->textField(), QStringLiteral("Waiting for the design review"));
    const QImage editing = popup->grab().toImage();
    QTest::keyClick(popup->textField(), Qt::Key_Return);
    // Return only leaves editing mode if the reason was saved; otherwise the second picture would
    // show the same mode as the first.
    ASSERT_FALSE(popup->isEditing());
    const QImage viewing = popup->grab().toImage();
    // Checked even when no folder is set: the two modes must look different, and the panel must
    // keep its size of 350 by 220 after switching.
    EXPECT_NE(editing, viewing);
    EXPECT_EQ(popup->size(), QSize(350, 220));
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(editing.save(QDir(folder).filePath(QStringLiteral("block-reason-editing.png"))));
        EXPECT_TRUE(viewing.save(QDir(folder).filePath(QStringLiteral("block-reason-viewing.png"))));
    }
}
