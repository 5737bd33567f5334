/*
 * Answers the script bridge's calls from data held in the code. A task fetch runs the embedded
 * text through a small pipeline: createMockDescriptorFromFileContents cuts it into lines numbered
 * from 1, and createTasksFromAppleScriptData splits each line into positions and builds a task,
 * reading dates with sampleDateFormat. Completed tasks are made up on each call with random dates,
 * while projects and tags are constant lists. The calls that change a task report success and
 * alter nothing that a later fetch returns. Answers come through readyFuture, apart from
 * createTask, which finishes a promise later from the scheduler.
 */
#include "core/omnifocus/MockAppleScriptManagerProxy.h"

#include "core/sources/TaskFutures.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPromise>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <memory>

// Counted from 0, the positions are: 0 id, 1 name, 2 to 4 empty here, 5 and 6 dates, 7 a flag, 8
// and 9 the project's id and name, 10 and 11 the tag's id and name, 12 a flag. Empty positions
// still need their separators: the twelve bars after a name are four separators around three empty
// texts. Dropping one leaves 12 parts, and the parser then skips the line.
const QString MockAppleScriptManagerProxy::sampleTasks = QStringLiteral(
    "fUV9GFRTjhr|||Update user authentication module||||||||||||Sunday, 8 june 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||frANwAUOYmo|||Website Redesign|||c9XNNBHB8ps|||Code|||false\n"
    "nm_4ui5IxTJ|||Contact web hosting provider||||||||||||Wednesday, 4 June 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||frANwAUOYmo|||Website Redesign|||irdjR8oIM9m|||Email|||false\n"
    "kQ2r7LmZp0A|||Draft launch announcement||||||||||||Monday, 2 June 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||hT5wX-9aQe1|||Marketing Campaign|||Vb3Nq_8sLk2|||Write|||false\n"
    "Zp8Yc4Rt_1s|||Research competitor pricing||||||||||||Friday, 30 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||hT5wX-9aQe1|||Marketing Campaign|||Xe7Ru2Wd9Qa|||Research|||false\n"
    "aB3dE5fG7hJ|||Schedule social media posts||||||||||||Tuesday, 27 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||hT5wX-9aQe1|||Marketing Campaign|||irdjR8oIM9m|||Email|||false\n"
    "Lm9Nb-2Vc4X|||Review quarterly budget||||||||||||xSaturday, 24 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||Qw1Er3Ty5Ui|||Business Operations|||Xe7Ru2Wd9Qa|||Research|||false\n"
    "Po8Iu7Yt6Re|||Renew business insurance||||||||||||Wednesday, 21 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||Qw1Er3Ty5Ui|||Business Operations|||||||||false\n"
    "Gh2Jk4Lz6Xc|||File expense reports||||||||||||Sunday, 18 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||As_9Df8Gh7J|||Admin Tasks|||irdjR8oIM9m|||Email|||false\n"
    "Vb5Nm7Qw9Er|||Update password manager||||||||||||Thursday, 15 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||As_9Df8Gh7J|||Admin Tasks|||c9XNNBHB8ps|||Code|||false\n"
    "Ty3Ui5Op7As|||Pick up hardware store order||||||||||||Monday, 12 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||Zx6Cv8Bn0Mq|||Home Maintenance|||Kj4Hg2Fd0Sa|||Errand|||false\n"
    "Df1Gh3Jk5Lz|||Clean the gutters||||||||||||qFriday, 9 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||Zx6Cv8Bn0Mq|||Home Maintenance|||Mn7Bv5Cx3Za|||Home|||false\n"
    "Xc8Vb0Nm2Qw|||Service the boiler||||||||||||Thursday, 8 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||Zx6Cv8Bn0Mq|||Home Maintenance|||Mn7Bv5Cx3Za|||Home|||false\n"
    "Er4Ty6Ui8Op|||Fix crash on login screen||||||||||||Saturday, 7 June 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||Rt0Yu-2Io4P|||Mobile App Development|||c9XNNBHB8ps|||Code|||false\n"
    "As5Df7Gh9Jk|||Write release notes||||||||||||Tuesday, 3 June 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||Rt0Yu-2Io4P|||Mobile App Development|||Vb3Nq_8sLk2|||Write|||false\n"
    "Qa1Ws3Ed5Rf|||Test push notifications||||||||||||Thursday, 29 May 2025 at 07:18:08|||Thursday, 8 May 2025 at 07:18:08|||false|||Rt0Yu-2Io4P|||Mobile App Development|||c9XNNBHB8ps|||Code|||false");

// Callers count from 1 and the list from 0, so index 1 reads m_items[0]. With 15 items, 0 and 16
// both give nothing instead of reaching past the list.
std::optional<QString> MockAppleScriptManagerProxy::Descriptor::stringValueAt(int index) const {
    if (index < 1 || index > m_items.size()) return std::nullopt;
    return m_items.at(index - 1);
}

MockAppleScriptManagerProxy::MockAppleScriptManagerProxy()
    : m_testTasksFilePath(QStringLiteral("/usr/share/brevant/testdata/omnifocus-test-tasks.txt")) {}

MockAppleScriptManagerProxy& MockAppleScriptManagerProxy::shared() {
    // Built on the first call and kept until the program ends; the language makes this
    // initialisation safe when several threads call at once.
    static MockAppleScriptManagerProxy proxy;
    return proxy;
}

// Derives the pattern from the current default locale, so the same sample text may parse under one
// locale and not under another. For British English a long time pattern such as "HH:mm:ss t" loses
// its zone letter and becomes "HH:mm:ss", because the sample's times carry no zone.
QString MockAppleScriptManagerProxy::sampleDateFormat() {
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::LongFormat);
    // The medium time style: with seconds, without the time zone.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    time.remove(zone);
    // The quotes around "at" make it literal text; bare, its letters would be read as the am/pm
    // and time zone fields. The trim covers a zone that stood in front of the time and left a
    // space behind.
    return locale.dateFormat(QLocale::LongFormat) + QStringLiteral(" 'at' ") + time.trimmed();
}

MockAppleScriptManagerProxy::Descriptor
MockAppleScriptManagerProxy::createMockDescriptorFromFileContents(const QString& contents) {
    Descriptor descriptor;
    debug(QStringLiteral("File content starts with: %1...").arg(contents.left(100)));
    debug(QStringLiteral("File content length: %1 characters").arg(contents.size()));
    // Matches single line-break characters: line feed to carriage return, next line, and the
    // Unicode line and paragraph separators. A carriage return plus line feed therefore splits
    // twice, and the empty piece between them is dropped by SkipEmptyParts: "a\r\nb" gives two
    // items, not three. A line holding just spaces is not empty and stays.
    static const QRegularExpression newline(QStringLiteral("[\\x{000A}-\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList lines = contents.split(newline, Qt::SkipEmptyParts);
    debug(QStringLiteral("Found %1 task strings in file").arg(lines.size()));
    // The guard protects lines.first(), which must not be called on an empty list. Empty contents
    // thus give a descriptor with no items, which the task parser reports with a warning.
    if (!lines.isEmpty()) {
        debug(QStringLiteral("First task string: %1").arg(lines.first()));
        for (int i = 0; i < lines.size(); ++i) {
            // Going up from 1 without gaps makes each insert an append, which keeps the items in
            // line order.
            descriptor.insert(lines.at(i), i + 1);
            debug(QStringLiteral("Added task string #%1 to descriptor").arg(i + 1));
        }
    }
    debug(QStringLiteral("Created mock descriptor with %1 items").arg(descriptor.numberOfItems()));
    return descriptor;
}

// No descriptor gives an empty list silently, while a descriptor without items also logs a
// warning. A bad item is skipped and the rest still load, so the result can be shorter than the
// descriptor.
OmniFocusTaskList MockAppleScriptManagerProxy::createTasksFromAppleScriptData(const std::optional<Descriptor>& descriptor) {
    if (!descriptor) return {};
    const int n = descriptor->numberOfItems();
    info(QStringLiteral("Processing %1 tasks from descriptor").arg(n));
    if (n < 1) {
        warning(QStringLiteral("No tasks found in descriptor"));
        return {};
    }
    OmniFocusTaskList tasks;
    for (int i = 1; i <= n; ++i) {
        const std::optional<QString> text = descriptor->stringValueAt(i);
        if (!text) {
            warning(QStringLiteral("Could not get string value for item %1").arg(i));
            continue;
        }
        // Empty parts are kept, since the meaning of a part depends on its position. A name that
        // itself contained "|||" would push everything after it along by one.
        const QStringList parts = text->split(QStringLiteral("|||"));
        // Position 12 is the highest one read, so 13 parts are the minimum; further parts are
        // ignored.
        if (parts.size() < 13) {
            error(QStringLiteral("Task string has insufficient components: %1").arg(parts.size()));
            continue;
        }
        const QLocale locale;
        const QString format = sampleDateFormat();
        const QDateTime now = Clock::shared().now();
        // Empty text and text that does not fit the format both end as "no date", so a bad date
        // does not cost the task.
        const auto date = [&](const QString& t) -> std::optional<QDateTime> {
            if (t.isEmpty()) return std::nullopt;
            const QDateTime d = locale.toDateTime(t, format);
            if (!d.isValid()) return std::nullopt;
            return d;
        };
        // Positions 3 and 4 may stay without a date, but 5 and 6 fall back to the current time.
        // The flags at 7 and 12 are true for exactly "true"; "True" or an empty text counts as
        // false. Each task gets its own Project and Tag objects, so tasks of one project share its
        // id but not the object.
        auto task = std::make_shared<OmniFocusTask>(
            parts[0], parts[1], parts[2].isEmpty() ? std::nullopt : std::optional<QString>(parts[2]), date(parts[3]),
            date(parts[4]), date(parts[5]).value_or(now), date(parts[6]).value_or(now),
            parts[7] == QLatin1String("true"), std::make_shared<Project>(parts[8], parts[9], std::nullopt),
            std::make_shared<Tag>(parts[10], parts[11]), parts[12] == QLatin1String("true"), false, std::nullopt,
            std::nullopt, std::nullopt);
        tasks.append(task);
        debug(QStringLiteral("Added task: %1 - %2").arg(task->id(), task->name()));
    }
    info(QStringLiteral("Loaded %1 tasks successfully").arg(tasks.size()));
    return tasks;
}

QFuture<void> MockAppleScriptManagerProxy::fetchDueSoonMeans() { return readyFuture(); }

QFuture<OmniFocusTaskList> MockAppleScriptManagerProxy::fetchTasks() {
    info(QStringLiteral("MockAppleScriptManagerProxy: Loading test tasks from %1").arg(m_testTasksFilePath));
    // The text comes from sampleTasks, not from the path logged above, so changing that path does
    // not change the tasks.
    const OmniFocusTaskList tasks = createTasksFromAppleScriptData(createMockDescriptorFromFileContents(sampleTasks));
    info(QStringLiteral("MockAppleScriptManagerProxy: Loaded %1 test tasks").arg(tasks.size()));
    return readyFuture(tasks);
}

QFuture<OmniFocusTaskList> MockAppleScriptManagerProxy::fetchCompletedTasks(int lookbackDays) {
    info(QStringLiteral("MockAppleScriptManagerProxy: Generating mock completed tasks (lookback: %1 days)")
             .arg(lookbackDays));
    // Below one day there is no day to draw from: complete them today.
    const int range = std::max(lookbackDays, 1);
    const QDateTime now = Clock::shared().now();
    OmniFocusTaskList tasks;
    for (int i = 1; i <= 12; ++i) {
        // bounded(range) gives 0 to range - 1. A lookback of 7 draws 0 to 6 days ago, which keeps
        // each completion inside the window.
        const int r = int(QRandomGenerator::global()->bounded(range));
        const QDateTime completed = now.addDays(-r);
        // Two days before the completion for whatever r was drawn, so a task is not completed
        // before it was created: r = 6 gives 6 and 8 days ago.
        const QDateTime created = now.addDays(-(r + 2));
        // The remainders spread the optional parts predictably: tasks 3, 6, 9 and 12 have a
        // project, the even ones a tag, so 6 and 12 have both and 1, 5, 7 and 11 neither. This
        // exercises callers with null projects and tags.
        ProjectPtr project = i % 3 == 0 ? std::make_shared<Project>(QStringLiteral("proj-mock"),
                                                                     QStringLiteral("Mock Project"), std::nullopt)
                                        : nullptr;
        TagPtr tag = i % 2 == 0 ? std::make_shared<Tag>(QStringLiteral("tag-mock"), QStringLiteral("MockTag")) : nullptr;
        tasks.append(std::make_shared<OmniFocusTask>(
            QStringLiteral("mock-completed-%1").arg(i), QStringLiteral("Completed Mock Task %1").arg(i),
            QStringLiteral("Mock completed task for analytics testing"), std::nullopt, completed, created, completed,
            i % 4 == 0, project, tag, true, false, std::nullopt, std::nullopt, std::nullopt));
    }
    info(QStringLiteral("MockAppleScriptManagerProxy: Generated %1 mock completed tasks").arg(tasks.size()));
    return readyFuture(tasks);
}

// These four leave their parameters unnamed because they read none of them: an id that is in no
// sample also gets true.
QFuture<bool> MockAppleScriptManagerProxy::setTaskName(const QString&, const QString&) { return readyFuture(true); }
QFuture<bool> MockAppleScriptManagerProxy::flagTask(const QString&, bool) { return readyFuture(true); }
QFuture<bool> MockAppleScriptManagerProxy::markTaskComplete(const QString&) { return readyFuture(true); }
QFuture<bool> MockAppleScriptManagerProxy::markTaskIncomplete(const QString&) { return readyFuture(true); }

QFuture<QString> MockAppleScriptManagerProxy::createTask(const QString& name, const std::optional<QString>&,
                                                         const std::optional<QDateTime>&,
                                                         const std::optional<QDateTime>&,
                                                         const std::optional<QString>&, const QStringList&) {
    // A QPromise can be moved but not copied; holding it through a shared pointer keeps the lambda
    // copyable. It also keeps the promise alive until the timer fires, as destroying an unfinished
    // promise cancels its future.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    Scheduler::shared().schedule(300, [promise, name] {
        // The first 8 characters of a UUID are its first group, before any dash: "3f2a9c1e-..."
        // becomes "mock-task-3F2A9C1E".
        const QString id = QStringLiteral("mock-task-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
        info(QStringLiteral("Mock: Created task '%1' with ID: %2").arg(name, id));
        // The result has to be added before finish(), since a finished promise takes no more
        // results.
        promise->addResult(id);
        promise->finish();
    });
    return future;
}

QFuture<QList<ProjectInfo>> MockAppleScriptManagerProxy::fetchAvailableProjects() {
    // These ids are separate from those in sampleTasks: "Website Redesign" is "proj-1" here but
    // "frANwAUOYmo" there, so the two sets cannot be joined by id. One entry is inactive to cover
    // that case; the tags below follow the same pattern.
    return readyFuture(QList<ProjectInfo>{
        {QStringLiteral("proj-1"), QStringLiteral("Website Redesign"), true},
        {QStringLiteral("proj-2"), QStringLiteral("API Development"), true},
        {QStringLiteral("proj-3"), QStringLiteral("Team Management"), true},
        {QStringLiteral("proj-4"), QStringLiteral("Documentation"), false},
        {QStringLiteral("proj-5"), QStringLiteral("Mobile App"), true},
    });
}

QFuture<QList<TagInfo>> MockAppleScriptManagerProxy::fetchAvailableTags() {
    return readyFuture(QList<TagInfo>{
        {QStringLiteral("tag-1"), QStringLiteral("Code"), true},
        {QStringLiteral("tag-2"), QStringLiteral("Design"), true},
        {QStringLiteral("tag-3"), QStringLiteral("Documentation"), true},
        {QStringLiteral("tag-4"), QStringLiteral("Meeting"), true},
        {QStringLiteral("tag-5"), QStringLiteral("Review"), false},
        {QStringLiteral("tag-6"), QStringLiteral("Testing"), true},
    });
}

QString MockAppleScriptManagerProxy::getPermissionsGuidance() const {
    return QStringLiteral("This is a mock implementation. No real permissions are needed.");
}
