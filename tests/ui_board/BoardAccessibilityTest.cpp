// What a screen reader finds on the board: the painted cards as named
// elements of their column's list.

#include "ui_board/BoardViewTestSupport.h"

#include <QAccessible>

namespace {

class BoardAccessibilityTest : public BoardViewTest {
protected:
    struct Found {
        QString listName;
        QString name;
        QString description;
    };
    // Every card element reachable from the board's own element, with the
    // name of the list that holds it.
    static QList<Found> cardsOf(QAccessibleInterface* root) {
        QList<Found> found;
        collect(root, found, 0);
        return found;
    }
    static void collect(QAccessibleInterface* node, QList<Found>& found, int depth) {
        if (!node || depth > 40)
            return;
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child)
                continue;
            if (child->role() == QAccessible::ListItem && node->role() == QAccessible::List)
                found.append({node->text(QAccessible::Name), child->text(QAccessible::Name),
                              child->text(QAccessible::Description)});
            collect(child, found, depth + 1);
        }
    }
    QString columnName(const QUuid& id) const { return board->columnManager().findColumn(id)->name; }
};

}  // namespace

TEST_F(BoardAccessibilityTest, EveryCardIsANamedElementOfItsColumnAndFollowsAMove) {
    const auto plumber = plainTask(QStringLiteral("plaintext-a11y-1"), QStringLiteral("Call the plumber"));
    const auto plants = plainTask(QStringLiteral("plaintext-a11y-2"), QStringLiteral("Water the plants"));
    place({plumber, plants});
    showBoard();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(root);

    // Each card once, named by its spoken label (its name first, its column
    // last) with the keyboard hint as description, in its column's list.
    QList<Found> cards = cardsOf(root);
    ASSERT_EQ(cards.size(), 2);
    for (const Found& card : cards) {
        EXPECT_EQ(card.listName, columnName(todo));
        EXPECT_TRUE(card.name.startsWith(QStringLiteral("Call the plumber")) ||
                    card.name.startsWith(QStringLiteral("Water the plants")))
            << qPrintable(card.name);
        EXPECT_TRUE(card.name.contains(QStringLiteral("in column ") + columnName(todo))) << qPrintable(card.name);
        EXPECT_FALSE(card.description.isEmpty());
    }
    EXPECT_NE(cards[0].name, cards[1].name);

    // Moved to the next column, the card is found there under its new label.
    put(plumber->id(), doing, lane);
    flushView();
    cards = cardsOf(root);
    ASSERT_EQ(cards.size(), 2);
    const auto moved = std::find_if(cards.cbegin(), cards.cend(), [](const Found& card) {
        return card.name.startsWith(QStringLiteral("Call the plumber"));
    });
    ASSERT_NE(moved, cards.cend());
    EXPECT_EQ(moved->listName, columnName(doing));
    EXPECT_TRUE(moved->name.contains(QStringLiteral("in column ") + columnName(doing))) << qPrintable(moved->name);
}
