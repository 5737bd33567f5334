// The index a load matches its rows to their places with: every id is found
// at its place, a repeated id at its last place, an id not indexed nowhere,
// one at a time and many at a time across the look-ups' batches.

#include "core/sources/PlaceIndex.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

struct Places {
    std::deque<PersistentTaskPosition> held;
    QList<const PersistentTaskPosition*> list;

    explicit Places(const QStringList& ids) {
        for (const QString& id : ids) {
            held.emplace_back();
            held.back().id = id;
            list.append(&held.back());
        }
    }
};

QStringList numberedIds(int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) ids.append(QStringLiteral("plaintext-%1").arg(i, 8, 10, QLatin1Char('0')));
    return ids;
}

// What the index answers for each of `asked`, one at a time and in batches.
void expectFound(const Places& places, const QStringList& asked, const QList<qsizetype>& expected) {
    const PlaceIndex index(places.list);
    QList<qsizetype> one;
    for (const QString& id : asked) one.append(index.find(id, places.list));
    EXPECT_EQ(one, expected);
    QList<qsizetype> many;
    QList<qsizetype> order;
    index.findEach(
        0, asked.size(), [&asked](qsizetype i) -> const QString& { return asked.at(i); }, places.list,
        [&](qsizetype i, qsizetype place) {
            order.append(i);
            many.append(place);
        });
    EXPECT_EQ(many, expected);
    QList<qsizetype> inOrder;
    for (qsizetype i = 0; i < asked.size(); ++i) inOrder.append(i);
    EXPECT_EQ(order, inOrder);
}

}  // namespace

TEST(PlaceIndexTest, FindsEachIdAtItsPlaceAndAnIdNotIndexedNowhere) {
    struct Case {
        const char* name;
        QStringList indexed;
        QStringList asked;
        QList<qsizetype> expected;
    };
    const QList<Case> cases = {
        {"nothing indexed", {}, {QStringLiteral("a"), QString()}, {-1, -1}},
        {"one id", {QStringLiteral("a")}, {QStringLiteral("a"), QStringLiteral("A"), QString()}, {0, -1, -1}},
        {"a repeated id keeps its last place",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")},
         {QStringLiteral("a"), QStringLiteral("b")},
         {2, 1}},
        {"ids that differ in their last letter, and the empty id",
         {QStringLiteral("plaintext-x1"), QStringLiteral("plaintext-x2"), QString()},
         {QStringLiteral("plaintext-x2"), QStringLiteral("plaintext-x1"), QString(), QStringLiteral("plaintext-x3")},
         {1, 0, 2, -1}},
        {"look-ups in a number that is not a whole number of batches", numberedIds(37), numberedIds(41),
         [] {
             QList<qsizetype> expected;
             for (qsizetype i = 0; i < 41; ++i) expected.append(i < 37 ? i : -1);
             return expected;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFound(Places(c.indexed), c.asked, c.expected);
    }
}

TEST(PlaceIndexTest, ALargeIndexFindsEveryIdAndNoOtherAcrossAWholeTable) {
    // Enough ids for the probes to pass one another in a table half full.
    const QStringList ids = numberedIds(20000);
    const Places places(ids);
    const PlaceIndex index(places.list);
    QStringList asked = ids;
    for (int i = 0; i < 2000; ++i) asked.append(QStringLiteral("plaintext-missing-%1").arg(i));
    qsizetype wrong = 0;
    index.findEach(
        0, asked.size(), [&asked](qsizetype i) -> const QString& { return asked.at(i); }, places.list,
        [&](qsizetype i, qsizetype place) {
            if (place != (i < ids.size() ? i : -1)) ++wrong;
        });
    EXPECT_EQ(wrong, 0);
}
