/*
 * Drives the board's text search from query to result set on a clock the tests move by hand. After
 * checks of how text is folded and cut into tokens, the tests put tasks on a board, set a query,
 * let the clock run and compare the ids found. A query takes two steps: once the debounce has
 * passed its tokens are published, and an evaluation queued after that publishes the ids. Some
 * tests stop between the two steps to clear the query or destroy the board.
 */
#include "BoardTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/Project.h"
#include "core/model/Tag.h"

#include <QSignalSpy>

class SearchTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board = makeBoard();
        // Runs whatever building the board has queued, so that a test starts with nothing pending
        // on the clock.
        m_clock->runAll();
    }
    void TearDown() override {
        // The board must not outlive what the base fixture tears down, so it goes first.
        board.reset();
        BoardTest::TearDown();
    }
    // Types a query and lets the debounce and the evaluation run.
    void search(const QString& query) {
        board->setSearchQuery(query);
        // Advancing by exactly the debounce handles the query but leaves its evaluation queued.
        // Without the runDue after it, results() would still give the ids of the query before.
        m_clock->advance(BoardState::searchDebounceMs);
        m_clock->runDue();
    }
    QSet<QString> results() const { return board->searchResultTaskIds(); }

    std::unique_ptr<BoardState> board;
};

TEST(SearchText, FoldingAndTokenising) {
    // A hyphen separates words, so "e-mail" gives two tokens, while "EMAIL" stays one and is not
    // joined with them.
    EXPECT_EQ(BoardState::normalizedTokens(QStringLiteral("e-mail EMAIL")), (QStringList{"e", "mail", "email"}));
    EXPECT_EQ(BoardState::normalizedTokens(QStringLiteral("Café")), QStringList{"cafe"});
    EXPECT_EQ(BoardState::normalizedTokens(QStringLiteral("ÉCOLE")), QStringList{"ecole"});
    EXPECT_EQ(BoardState::normalizedTokens(QStringLiteral("  ,;- !? ")), QStringList{});
    EXPECT_EQ(BoardState::normalizedTokens(QStringLiteral("report 2024")), (QStringList{"report", "2024"}));
    EXPECT_EQ(BoardState::normalizeSearchableText(QStringLiteral("Café  notes—École!")), QStringLiteral("cafe notes ecole"));
    // Folding drops accents that Unicode decomposes from their base letter, as in ï. The letters ß
    // and Ø have no such decomposition, so they stay and only the case of Ø changes.
    EXPECT_EQ(BoardState::normalizeSearchableText(QStringLiteral("Straße Ørsted naïve")), QStringLiteral("straße ørsted naive"));
    // Plain ASCII texts, folded in one pass, come out as the general path makes them.
    const QList<std::pair<QString, QString>> ascii{
        {QStringLiteral("Buy MILK, 2x!! @home"), QStringLiteral("buy milk 2x home")},
        {QStringLiteral("  --Zz09--  "), QStringLiteral("zz09")},
        {QStringLiteral("a\tb\nC_d"), QStringLiteral("a b c d")},
        {QStringLiteral(" ,;- !? "), QString()},
        {QString(), QString()},
    };
    // Each row is checked twice, as it stands and with " é" added. Where the row folds to nothing,
    // the second result is "e" without a leading space, as there is no word before it to part
    // from.
    for (const auto& [text, folded] : ascii) {
        EXPECT_EQ(BoardState::normalizeSearchableText(text), folded) << text.toStdString();
        // The same text with one letter beyond ASCII takes the general path.
        EXPECT_EQ(BoardState::normalizeSearchableText(text + QStringLiteral(" \u00e9")),
                  folded.isEmpty() ? QStringLiteral("e") : folded + QStringLiteral(" e"))
            << text.toStdString();
    }
}

TEST_F(SearchTest, MatchesFoldedTokensAnywhereInTheTasksText) {
    const QUuid todo = board->columns().at(0).id;
    board->addTaskToColumn(plainTask("p1", "cafe notes"), todo);
    board->addTaskToColumn(plainTask("p2", "école"), todo);
    board->addTaskToColumn(plainTask("p3", "Report", QStringLiteral("due 2024")), todo);

    search("Café");
    EXPECT_EQ(results(), QSet<QString>{"p1"});
    EXPECT_TRUE(board->isBoardSearchActive());
    search("ÉCOLE");
    EXPECT_EQ(results(), QSet<QString>{"p2"});
    search("report 2024");
    EXPECT_EQ(results(), QSet<QString>{"p3"});
    // Tokens match inside words too: "ort" is found in "Report".
    search("ort");
    EXPECT_EQ(results(), QSet<QString>{"p3"});
    // Separators alone give no tokens, which counts as no search: the results are then all ids,
    // not none.
    search(" -- ");
    EXPECT_FALSE(board->isBoardSearchActive());
    EXPECT_EQ(results(), (QSet<QString>{"p1", "p2", "p3"}));
}

TEST_F(SearchTest, ColumnLaneAndSourceWordsMatch) {
    const QUuid todo = board->columns().at(0).id;
    const QUuid doing = board->columns().at(1).id;
    auto project = std::make_shared<Project>(QStringLiteral("pr"), QStringLiteral("Garden"), std::nullopt);
    auto omni = omniTask("o1", "water");
    omni->setProject(project);
    omni->setTag(std::make_shared<Tag>(QStringLiteral("tg"), QStringLiteral("Outdoors")));
    board->addTaskToColumn(omni, doing);
    board->addTaskToColumn(reminderTask("reminder_1", "call"), todo);
    board->addTaskToColumn(plainTask("plaintext-1", "write"), todo);
    board->addTaskToColumn(baseTask("task-1", "misc"), todo);
    // This task is in no column, so its cached text has no column or lane name. That is why
    // "default" misses it below while the source word "plaintext" finds it.
    board->insertTask(plainTask("unplaced", "loose"));
    board->refreshSearchableText("unplaced");

    search("doing");
    EXPECT_EQ(results(), QSet<QString>{"o1"});
    // The query splits into "to" and "do", and a task needs both. The text of o1 has "do" in the
    // column name "doing" but no "to", so it stays out.
    search("to do");
    EXPECT_EQ(results(), (QSet<QString>{"reminder_1", "plaintext-1", "task-1"}));
    search("default");  // the lane's name
    EXPECT_EQ(results(), (QSet<QString>{"o1", "reminder_1", "plaintext-1", "task-1"}));
    search("plaintext");
    EXPECT_EQ(results(), (QSet<QString>{"plaintext-1", "unplaced"}));
    search("reminders");
    EXPECT_EQ(results(), QSet<QString>{"reminder_1"});
    search("omnifocus garden outdoors");
    EXPECT_EQ(results(), QSet<QString>{"o1"});
    search("loose");
    EXPECT_EQ(results(), QSet<QString>{"unplaced"});

    // A task added without a refresh is not found until its text is cached.
    board->insertTask(plainTask("late", "hidden"));
    search("hidden");
    EXPECT_TRUE(results().isEmpty());
    board->refreshSearchableText("late");
    // The refresh queues a new evaluation of the query already running, so no further query or
    // debounce is needed.
    m_clock->runDue();
    EXPECT_EQ(results(), QSet<QString>{"late"});
}

TEST_F(SearchTest, OnlyTheLastQueryWithinTheDebounceIsHandledAndRepeatsAreDropped) {
    board->addTaskToColumn(plainTask("a", "alpha"), board->columns().at(0).id);
    board->addTaskToColumn(plainTask("b", "beta"), board->columns().at(0).id);
    QSignalSpy tokens(board.get(), &BoardState::normalizedSearchTokensChanged);
    board->setSearchQuery("alpha");
    m_clock->advance(100);
    board->setSearchQuery("beta");
    // The second query restarts the wait. At 100 + 149 = 249 ms the first would long have been
    // due, yet nothing is handled until "beta" itself is 150 ms old, one step later.
    m_clock->advance(149);
    EXPECT_EQ(tokens.size(), 0);
    m_clock->advance(1);
    m_clock->runDue();
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(board->normalizedSearchTokens(), QStringList{"beta"});
    EXPECT_EQ(results(), QSet<QString>{"b"});

    search("beta");  // same text again after the pause: dropped
    EXPECT_EQ(tokens.size(), 1);

    search("");  // clearing restores every id without an evaluation
    EXPECT_EQ(tokens.size(), 2);
    EXPECT_EQ(results(), (QSet<QString>{"a", "b"}));
}

TEST_F(SearchTest, ANewerQueryOrClearingCancelsAPendingEvaluation) {
    board->addTaskToColumn(plainTask("a", "alpha"), board->columns().at(0).id);
    board->setSearchQuery("alpha");
    m_clock->advance(BoardState::searchDebounceMs);  // handled; the evaluation waits for its turn
    // Called directly, the handler skips the debounce, so the clearing arrives while the
    // evaluation for "alpha" is still queued.
    board->handleSearchQueryChange("");               // cleared before the evaluation ran
    m_clock->runAll();
    EXPECT_EQ(results(), QSet<QString>{"a"});
    EXPECT_FALSE(board->isBoardSearchActive());

    // An evaluation for tokens that are no longer the board's publishes nothing.
    board->evaluateSearchResults({"zzz"});
    m_clock->runAll();
    // No task contains "zzz", so publishing that outcome would have emptied the set.
    EXPECT_EQ(results(), QSet<QString>{"a"});
}

TEST_F(SearchTest, ADestroyedBoardPublishesNothing) {
    board->addTaskToColumn(plainTask("a", "alpha"), board->columns().at(0).id);
    board->setSearchQuery("alpha");
    m_clock->advance(BoardState::searchDebounceMs);
    int published = 0;
    QObject::connect(board.get(), &BoardState::searchResultTaskIdsChanged, [&] { ++published; });
    board.reset();
    // Zero callbacks run: destroying the board also withdrew the evaluation it had queued.
    EXPECT_EQ(m_clock->runAll(), 0);
    EXPECT_EQ(published, 0);
}

TEST_F(SearchTest, OverlayVisibilityLeavesTheSearchAlone) {
    board->addTaskToColumn(plainTask("a", "alpha"), board->columns().at(0).id);
    search("alpha");
    board->presentBoardSearchOverlay();
    EXPECT_TRUE(board->isBoardSearchVisible());
    // Dismissing with false hides the overlay but keeps the query, since visibility and query text
    // are separate state.
    board->dismissBoardSearchOverlay(false);
    EXPECT_FALSE(board->isBoardSearchVisible());
    EXPECT_EQ(board->searchQuery(), QStringLiteral("alpha"));
    EXPECT_TRUE(board->isBoardSearchActive());
}
