// The lane choice of tasks placed by rule: stored lane, the project folder's
// association, the nearest associated ancestor, else the default lane.

#include "BoardTestSupport.h"

#include "core/board/FolderRouter.h"
#include "core/model/BaseWorkItem.h"
#include "core/persistence/PersistenceManager.h"

#include <gtest/gtest.h>

namespace {

// Checks which lane a FolderRouter picks for a task placed by rule. Folder lists are turned into a
// child-to-parent hierarchy, and the router receives it together with lookups written as lambdas
// over local hashes. In the table test it tries the stored lane first, then the association found
// by walking up the folders, and falls back to the lane the caller passes in. The fixed ids below
// stand for the board's lanes in the expected results.
const QUuid defaultLane = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000d0}"));
const QUuid laneX = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000d1}"));
const QUuid laneY = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000d2}"));
const QUuid storedLane = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000d3}"));
// Left out of the lane set given to the router, so a stored lane or a folder association that
// points here has to be passed over.
const QUuid removedLane = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000d4}"));

// Builds the three shapes the router must tell apart: a project with a folder id (possibly empty),
// a project whose folder is nullopt, and no project. With withProject false the folderId argument
// is ignored.
WorkItemPtr taskIn(const QString& id, const std::optional<QString>& folderId, bool withProject = true) {
    ProjectPtr project =
        withProject ? std::make_shared<Project>(QStringLiteral("p-") + id, QStringLiteral("Project ") + id, folderId)
                    : ProjectPtr();
    return std::make_shared<BaseWorkItem>(id, QStringLiteral("Task ") + id, std::nullopt, std::nullopt, std::nullopt,
                                          QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                          project, TagPtr(), false, false, std::nullopt, std::nullopt, std::nullopt,
                                          QStringList(), std::nullopt);
}

FolderInfo folder(const QString& id, const std::optional<QString>& parent) {
    return FolderInfo{id, QStringLiteral("Folder ") + id, parent};
}

}  // namespace

// Keeps the step lines out of the test output.
class FolderRoutingPlacementTest : public ::testing::Test {
protected:
    BoardLogCapture m_log;
};

TEST_F(FolderRoutingPlacementTest, HierarchyTakesTheParentOfTheLaterFolderOfOneId) {
    // Folder b is listed twice, first under a and then under c. The later entry overwrites the
    // earlier one, so two entries remain. The parent c is kept although no folder with that id is
    // in the list.
    const auto hierarchy = FolderRouter::buildFolderHierarchy(
        {folder(QStringLiteral("a"), std::nullopt), folder(QStringLiteral("b"), QStringLiteral("a")),
         folder(QStringLiteral("b"), QStringLiteral("c"))});
    EXPECT_EQ(hierarchy.size(), 2);
    // A root folder is stored with an empty parent. value() would give the same for a missing key,
    // so it is the size check above that shows a has an entry.
    EXPECT_EQ(hierarchy.value(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(hierarchy.value(QStringLiteral("b")), QStringLiteral("c"));
    EXPECT_TRUE(FolderRouter::buildFolderHierarchy({}).isEmpty());
}

TEST_F(FolderRoutingPlacementTest, LaneChoiceTable) {
    // top (X) ⊃ mid ⊃ leaf; own (Y) ⊃ inner (no association) inside top;
    // loop1 <-> loop2 form a cycle without any association.
    const auto hierarchy = FolderRouter::buildFolderHierarchy({
        folder(QStringLiteral("top"), std::nullopt),
        folder(QStringLiteral("mid"), QStringLiteral("top")),
        folder(QStringLiteral("leaf"), QStringLiteral("mid")),
        folder(QStringLiteral("own"), QStringLiteral("top")),
        folder(QStringLiteral("inner"), QStringLiteral("own")),
        folder(QStringLiteral("loop1"), QStringLiteral("loop2")),
        folder(QStringLiteral("loop2"), QStringLiteral("loop1")),
        folder(QStringLiteral("toRemoved"), std::nullopt),
    });
    // Only three folders carry a lane of their own. mid, leaf, inner and both loop folders have
    // none and depend on the walk to their parents.
    const QHash<QString, QUuid> associations = {{QStringLiteral("top"), laneX},
                                                {QStringLiteral("own"), laneY},
                                                {QStringLiteral("toRemoved"), removedLane}};
    const QHash<QString, QUuid> storedLanes = {{QStringLiteral("stored"), storedLane},
                                               {QStringLiteral("stored-gone"), removedLane}};
    // The lambdas capture the local hashes by reference, so the router must not be used after
    // those hashes are gone.
    const FolderRouter router(
        hierarchy,
        [&](const QString& taskId) -> std::optional<QUuid> {
            // Without this check a task with no stored lane would yield a null id wrapped in an
            // optional, which reads as a stored lane instead of as none.
            if (!storedLanes.contains(taskId)) return std::nullopt;
            return storedLanes.value(taskId);
        },
        [&](const QString& folderId, const FolderRouter::FolderHierarchy& h) {
            // The walk gets no list of the board's lanes and so can return removedLane. For
            // toRemoved it is the set passed as the last argument that lets the router refuse the
            // result.
            return PersistenceManager::findSwimlaneInHierarchy(folderId, h, associations);
        },
        QSet<QUuid>{defaultLane, laneX, laneY, storedLane});

    struct Case {
        WorkItemPtr task;
        QUuid lane;
        const char* why;
    };
    // Traces through the tree: inner has no association, but its parent own has laneY, which is
    // nearer than laneX on top. leaf climbs through mid to top and gets laneX. loop1 leads to
    // loop2 and back, so the walk has to stop by itself and report nothing.
    const QList<Case> cases = {
        {taskIn(QStringLiteral("stored"), QStringLiteral("own")), storedLane, "a stored lane wins over folders"},
        {taskIn(QStringLiteral("stored-gone"), QStringLiteral("own")), laneY,
         "a stored lane that is not on the board is passed over"},
        {taskIn(QStringLiteral("a"), QStringLiteral("own")), laneY, "the project's own folder"},
        {taskIn(QStringLiteral("b"), QStringLiteral("inner")), laneY, "the nearest associated ancestor"},
        {taskIn(QStringLiteral("c"), QStringLiteral("leaf")), laneX, "an ancestor two levels up"},
        {taskIn(QStringLiteral("d"), QStringLiteral("unknown")), defaultLane, "a folder missing from the tree"},
        {taskIn(QStringLiteral("e"), QStringLiteral("loop1")), defaultLane, "a cycle ends the walk"},
        {taskIn(QStringLiteral("f"), QStringLiteral("")), defaultLane, "an empty folder id"},
        {taskIn(QStringLiteral("g"), std::nullopt), defaultLane, "a project without folder"},
        {taskIn(QStringLiteral("h"), std::nullopt, false), defaultLane, "no project"},
        {taskIn(QStringLiteral("i"), QStringLiteral("toRemoved")), defaultLane,
         "an association with a lane that is not on the board"},
    };
    for (const Case& c : cases) EXPECT_EQ(router.determineSwimlaneForTask(*c.task, defaultLane), c.lane) << c.why;
}

TEST_F(FolderRoutingPlacementTest, WithoutHierarchyOnlyTheOwnFolderRoutes) {
    const QHash<QString, QUuid> associations = {{QStringLiteral("top"), laneX}, {QStringLiteral("own"), laneY}};
    // The hierarchy is empty, the stored-lane lookup is left out and no lane set is given. The
    // association of own is still accepted, so a missing set does not filter lanes out.
    const FolderRouter router({}, {}, [&](const QString& folderId, const FolderRouter::FolderHierarchy& h) {
        return PersistenceManager::findSwimlaneInHierarchy(folderId, h, associations);
    });
    EXPECT_EQ(router.determineSwimlaneForTask(*taskIn(QStringLiteral("a"), QStringLiteral("own")), defaultLane), laneY);
    // leaf has no association and no known parent here, so laneX on top is out of reach and the
    // default lane is the answer.
    EXPECT_EQ(router.determineSwimlaneForTask(*taskIn(QStringLiteral("b"), QStringLiteral("leaf")), defaultLane),
              defaultLane);
}
