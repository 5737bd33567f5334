// Part focus inside the selected card: Tab and Shift-Tab walk the parts the
// card shows in their fixed order, wrap round and never leave the card; each
// focused part is announced; Escape leaves part focus first.
#include "CardTestSupport.h"

#include "core/services/NotificationNames.h"
#include "platform/Announcer.h"
#include "platform/NotificationCenter.h"
#include "platform/FakeClock.h"
#include "platform/UserDefaults.h"
#include "ui/card/CardFocus.h"
#include "ui/card/TaskCardDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace cardtest;

namespace {

// What the board's cell view does with the controller: hand it Tab, Backtab
// and Escape for the current (focus) card, and show the focused part
// through the model's focusedPart role.
class KeyWiring : public QObject {
public:
    KeyWiring(QListView* view, QStandardItemModel* model, CardPartFocusController* focus)
        : m_view(view), m_model(model), m_focus(focus) {
        view->installEventFilter(this);
        connect(focus, &CardPartFocusController::partFocusChanged, this,
                [this](const QString& taskId, std::optional<CardPart> part) {
                    for (int r = 0; r < m_model->rowCount(); ++r) {
                        const WorkItemPtr task = TaskCardDelegate::taskAt(m_model->index(r, 0));
                        m_model->setData(m_model->index(r, 0),
                                         task && task->id() == taskId && part ? QVariant(int(*part)) : QVariant(),
                                         CardRoles::focusedPart);
                    }
                });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_view->currentIndex();
        const WorkItemPtr task = TaskCardDelegate::taskAt(current);
        if (key->key() == Qt::Key_Escape)
            return m_focus->escape();
        return m_focus->handleKey(key, task.get(), current.data(CardRoles::selected).toBool());
    }

private:
    QListView* m_view;
    QStandardItemModel* m_model;
    CardPartFocusController* m_focus;
};

class CardFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_clock.install();
        Announcer::shared().clearRecent();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new QListView(window.get());
        field = new QLineEdit(window.get());
        layout->addWidget(view);
        layout->addWidget(field);
        view->setItemDelegate(&delegate);
        view->setModel(&model);
        wiring = std::make_unique<KeyWiring>(view, &model, &focus);
        window->resize(380, 600);
    }
    void TearDown() override {
        wiring.reset();
        window.reset();
        UserDefaults::standard().removeObject(QStringLiteral("showProjectInfo"));
        QApplication::processEvents();
    }
    void showAndFocus(int currentRow) {
        window->show();
        QApplication::setActiveWindow(window.get());
        view->setFocus();
        view->setCurrentIndex(model.index(currentRow, 0));
        QApplication::processEvents();
    }
    std::optional<CardPart> shownPart(int r) const {
        const QVariant v = model.index(r, 0).data(CardRoles::focusedPart);
        return v.isValid() ? std::optional<CardPart>(CardPart(v.toInt())) : std::nullopt;
    }
    // Presses Tab (or Shift-Tab) `times` times and answers the parts focused.
    QList<CardPart> tabs(int times, bool reverse = false) {
        QList<CardPart> out;
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(QApplication::focusWidget(), reverse ? Qt::Key_Backtab : Qt::Key_Tab,
                            reverse ? Qt::ShiftModifier : Qt::NoModifier);
            out.append(focus.part().value_or(CardPart::frame));
        }
        return out;
    }

    FakeClock m_clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};
    QStandardItemModel model;
    TaskCardDelegate delegate;
    CardPartFocusController focus;
    std::unique_ptr<QWidget> window;
    QListView* view = nullptr;
    QLineEdit* field = nullptr;
    std::unique_ptr<KeyWiring> wiring;
};

WorkItemPtr fullTask() {
    auto task = omni(QStringLiteral("of-1"), QStringLiteral("Everything"), QStringLiteral("A note"));
    withProjectAndTag(*task, QStringLiteral("Company"), QStringLiteral("Meetings"));
    task->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    task->setDueDate(now().addDays(2));
    task->setIsBlocked(true);
    return task;
}

}  // namespace

TEST(CardFocusOrder, WalksTheShownPartsInOrderAndWraps) {
    FakeClock clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};
    clock.install();
    const auto bare = base(QStringLiteral("b"), QStringLiteral("Bare"));
    const WorkItemPtr full = fullTask();
    using P = CardPart;
    struct Case {
        const char* name;
        WorkItemPtr task;
        bool showProjectInfo;
        std::optional<P> from;
        bool reverse;
        std::optional<P> expected;
    };
    const Case cases[] = {
        {"bare: first is the name", bare, true, std::nullopt, false, P::name},
        {"bare: name to icon", bare, true, P::name, false, P::statusIcon},
        {"bare: icon to age", bare, true, P::statusIcon, false, P::age},
        {"bare: age wraps to name", bare, true, P::age, false, P::name},
        {"bare: Shift-Tab from nothing is the age", bare, true, std::nullopt, true, P::age},
        {"bare: Shift-Tab from the name wraps to the age", bare, true, P::name, true, P::age},
        {"full: name to the note", full, true, P::name, false, P::noteIcon},
        {"full: icon to blocked", full, true, P::statusIcon, false, P::blocked},
        {"full: blocked to project", full, true, P::blocked, false, P::project},
        {"full without project info: blocked to tag", full, false, P::blocked, false, P::tag},
        {"full: tag to due date, never the recurring part", full, true, P::tag, false, P::dueDate},
        {"full: from the recurring part forward is the name", full, true, P::recurring, false, P::name},
        {"full: from the recurring part back is the age", full, true, P::recurring, true, P::age},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = c.reverse ? CardFocus::previous(*c.task, c.from, c.showProjectInfo)
                                   : CardFocus::next(*c.task, c.from, c.showProjectInfo);
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_FALSE(CardFocus::tabOrder().contains(CardPart::recurring));
}

TEST_F(CardFocusTest, TabCyclesTheSelectedCardsPartsAndNeverLeavesIt) {
    appendCard(model, base(QStringLiteral("a"), QStringLiteral("Above")), false);
    appendCard(model, fullTask(), true);
    appendCard(model, base(QStringLiteral("c"), QStringLiteral("Below")), false);
    showAndFocus(1);

    using P = CardPart;
    const QList<P> forward{P::name, P::noteIcon, P::statusIcon, P::blocked, P::project, P::tag, P::dueDate, P::age,
                           P::name, P::noteIcon};
    EXPECT_EQ(tabs(10), forward);
    EXPECT_EQ(QApplication::focusWidget(), view) << "Tab never left the card's view";
    EXPECT_EQ(view->currentIndex().row(), 1) << "Tab never moved to another card";
    EXPECT_EQ(focus.taskId(), QStringLiteral("of-1"));
    EXPECT_EQ(shownPart(1), P::noteIcon);
    EXPECT_FALSE(shownPart(0));
    EXPECT_FALSE(shownPart(2));

    const QList<P> backward{P::name, P::age, P::dueDate, P::tag, P::project, P::blocked, P::statusIcon, P::noteIcon,
                            P::name};
    EXPECT_EQ(tabs(9, true), backward);
    EXPECT_EQ(QApplication::focusWidget(), view);

    // Each focused part is announced at high priority by its spoken name.
    const auto said = Announcer::shared().recent();
    ASSERT_GE(said.size(), 19);
    EXPECT_EQ(said.at(0).text, QStringLiteral("Task name focused"));
    EXPECT_EQ(said.at(1).text, QStringLiteral("Note focused"));
    EXPECT_EQ(said.at(3).text, QStringLiteral("Blocked indicator focused"));
    for (const auto& a : said)
        EXPECT_EQ(a.priority, Announcer::Priority::High) << a.text.toStdString();
}

TEST_F(CardFocusTest, TabWithoutASelectedCardMovesAlongTheWindow) {
    appendCard(model, base(QStringLiteral("a"), QStringLiteral("Not selected")), false);
    showAndFocus(0);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_FALSE(focus.part());
    EXPECT_TRUE(Announcer::shared().recent().isEmpty());
}

TEST_F(CardFocusTest, LeavingTheNameCommitsAnOpenRename) {
    appendCard(model, fullTask(), true);
    showAndFocus(0);
    QStringList commits;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::commitTaskNameEditing, &focus,
                                                    [&](const Notification& n) { commits << n.object.toString(); });
    tabs(1);
    EXPECT_TRUE(commits.isEmpty());
    tabs(1);
    EXPECT_EQ(commits, QStringList{QStringLiteral("of-1")});
    tabs(7);  // round to the name again
    ASSERT_EQ(focus.part(), CardPart::name);
    focus.escape();
    EXPECT_EQ(commits.size(), 2);
    NotificationCenter::defaultCenter().removeObservers(&focus);
}

TEST_F(CardFocusTest, OnlyTheFocusCardOfSeveralSelectedCyclesItsParts) {
    appendCard(model, fullTask(), true);
    appendCard(model, base(QStringLiteral("b"), QStringLiteral("Focus card")), true);
    showAndFocus(1);
    EXPECT_EQ(tabs(3), (QList<CardPart>{CardPart::name, CardPart::statusIcon, CardPart::age}));
    EXPECT_EQ(focus.taskId(), QStringLiteral("b"));
    EXPECT_FALSE(shownPart(0));
}

TEST_F(CardFocusTest, EscapeLeavesPartFocusFirstAndTabGoesOnFromTheBackup) {
    appendCard(model, fullTask(), true);
    showAndFocus(0);
    tabs(3);
    ASSERT_EQ(focus.part(), CardPart::statusIcon);

    // Keyboard focus leaves the view and comes back: Tab goes on from the backup.
    focus.suspend();
    EXPECT_FALSE(shownPart(0));
    EXPECT_EQ(tabs(1), QList<CardPart>{CardPart::blocked});

    Announcer::shared().clearRecent();
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(focus.part());
    EXPECT_FALSE(shownPart(0));
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QStringLiteral("Left the task's details")});
    // A second Escape is not taken: the board clears the selection next.
    EXPECT_FALSE(focus.escape());
    // After Escape the walk starts again at the name.
    EXPECT_EQ(tabs(1), QList<CardPart>{CardPart::name});
}

TEST_F(CardFocusTest, FocusOnAPartThatGoesMovesOnAfterTheShortDelay) {
    auto task = fullTask();
    appendCard(model, task, true);
    showAndFocus(0);
    tabs(6);
    ASSERT_EQ(focus.part(), CardPart::tag);
    task->setTag(nullptr);
    focus.taskChanged(task);
    EXPECT_EQ(focus.part(), CardPart::tag) << "not before the delay";
    m_clock.advance(20);
    EXPECT_EQ(focus.part(), CardPart::dueDate);
    task->setDueDate(std::nullopt);
    focus.taskChanged(task);
    m_clock.advance(20);
    EXPECT_EQ(focus.part(), CardPart::age);
}
