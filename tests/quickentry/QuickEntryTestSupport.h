/*
 * Gives quick-entry tests a scripted task source and a fixture that installs three of them in the
 * factory. A test sets a source's public fields, drives the form, then reads the counters and the
 * recorded creations. With a hold flag set, a call hands out a future that stays pending until the
 * matching release method settles it from the fields as they stand at that moment. The factory's
 * providers point at members of the fixture, so setup and teardown both reset the shared services
 * around them.
 */
#pragma once

#include "core/services/ToastManager.h"
#include "core/services/AppError.h"
#include "core/services/LogManager.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskManagerProtocol.h"
#include "support/NullTaskSource.h"
#include "platform/Announcer.h"
#include "platform/AppPaths.h"
#include "support/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

// A task source for quick entry whose answers the test decides: permission,
// projects and tags (at once or when the test says), and the creation's
// result. It records every task it was asked to create.
class QuickEntrySource : public NullTaskSource {
public:
    explicit QuickEntrySource(QString name) : NullTaskSource(std::move(name)) {}

    // Keeps the arguments as received, so a test can tell an absent value (nullopt) from an empty
    // string. createTask() fills it by position, so the field order must match its braces.
    struct Created {
        QString name;
        std::optional<QString> note;
        std::optional<QDateTime> dueDate;
        std::optional<QDateTime> deferDate;
        std::optional<QString> project;
        QStringList tags;
    };

    // Reported by checkPermissions() alone; createTask() doesn't look at it, so the caller has to
    // ask first.
    bool permitted = true;
    QList<ProjectInfo> projects;
    QList<TagInfo> tags;
    std::optional<AppError> projectsError;
    std::optional<AppError> tagsError;
    std::optional<AppError> createError;
    // While true, metadata and creations wait for releaseMetadata()/releaseCreation().
    bool holdMetadata = false;
    // A hold flag is read when the call is made. Clearing it later doesn't settle futures already
    // handed out; those still need the release method.
    bool holdCreation = false;
    // Counted at the start of a call, so held and failed fetches count as well.
    int projectFetches = 0;
    int tagFetches = 0;
    int permissionChecks = 0;
    QList<Created> created;

    // The lists are moved out first because settling a promise can run a continuation that fetches
    // again. With the hold still on, that fetch joins the emptied member lists and waits for the
    // next release instead of changing the list being walked.
    void releaseMetadata() {
        auto projectPromises = std::move(m_projectPromises);
        auto tagPromises = std::move(m_tagPromises);
        for (auto& promise : projectPromises) settle(*promise, projects, projectsError);
        for (auto& promise : tagPromises) settle(*promise, tags, tagsError);
    }
    // The outcome is decided here, not when the creation was asked for: a createError set in
    // between still makes the held creation fail.
    void releaseCreation() {
        auto promises = std::move(m_createPromises);
        for (auto& promise : promises) settle(*promise, QStringLiteral("%1-new").arg(m_name), createError);
    }

    QFuture<QString> createTask(const QString& name, const std::optional<QString>& note,
                                const std::optional<QDateTime>& dueDate, const std::optional<QDateTime>& deferDate,
                                const std::optional<QString>& project, const QStringList& tagList) override {
        // Recorded before the hold and error checks, so an entry means the source was asked, not
        // that the creation succeeded.
        created.append({name, note, dueDate, deferDate, project, tagList});
        if (holdCreation) return hold<QString>(m_createPromises);
        if (createError) return failedFuture<QString>(*createError);
        return readyFuture(QStringLiteral("%1-new").arg(m_name));
    }
    QFuture<QList<ProjectInfo>> fetchAvailableProjects() override {
        ++projectFetches;
        if (holdMetadata) return hold<QList<ProjectInfo>>(m_projectPromises);
        if (projectsError) return failedFuture<QList<ProjectInfo>>(*projectsError);
        return readyFuture(projects);
    }
    QFuture<QList<TagInfo>> fetchAvailableTags() override {
        ++tagFetches;
        if (holdMetadata) return hold<QList<TagInfo>>(m_tagPromises);
        if (tagsError) return failedFuture<QList<TagInfo>>(*tagsError);
        return readyFuture(tags);
    }
    // Accepts the ids createTask() hands out: "Reminders-new" starts with "Reminders".
    bool canHandle(const QString& id) const override { return id.startsWith(m_name); }
    bool checkPermissions() override {
        ++permissionChecks;
        return permitted;
    }

private:
    // The shared pointer in the list keeps the promise alive: QPromise is move-only, and
    // destroying an unfinished one cancels its future.
    template <typename T>
    static QFuture<T> hold(QList<std::shared_ptr<QPromise<T>>>& promises) {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        promises.append(promise);
        return promise->future();
    }
    template <typename T>
    static void settle(QPromise<T>& promise, const T& value, const std::optional<AppError>& failure) {
        if (failure) {
            try {
                // setException() takes an exception pointer, so the error is thrown and caught on
                // the spot to obtain one.
                failure->raise();
            } catch (...) {
                promise.setException(std::current_exception());
            }
        } else {
            promise.addResult(value);
        }
        // Needed on both paths: continuations attached to the future run only once it is finished.
        promise.finish();
    }

    QList<std::shared_ptr<QPromise<QList<ProjectInfo>>>> m_projectPromises;
    QList<std::shared_ptr<QPromise<QList<TagInfo>>>> m_tagPromises;
    QList<std::shared_ptr<QPromise<QString>>> m_createPromises;
};

// Per-test folders and preferences, the three quick-entry sources installed
// in the factory, fresh announcements and toasts.
class QuickEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before preferencesFile() is evaluated, so that the preferences open in the
        // per-test folders.
        m_env = std::make_unique<TestEnvironment>();
        UserDefaults::resetStandard(AppPaths::preferencesFile());
        LogManager::resetShared();
        QLoggingCategory::setFilterRules(QStringLiteral("net.maelbrook.apps.Brevant.*=true"));
        TaskManagerFactory::resetForTesting();
        // The lambda captures the fixture and returns the address of a member, so it must not be
        // called once the fixture is gone.
        TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [this] { return &omniFocus; });
        TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [this] { return &reminders; });
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &plainText; });
        ToastManager::shared().resetForTesting();
        Announcer::shared().clearRecent();
    }
    void TearDown() override {
        ToastManager::shared().resetForTesting();
        TaskManagerFactory::resetForTesting();
        // The environment goes after the toasts and the factory are reset, and before the
        // preferences are reopened, so the path is looked up with the per-test folders no longer
        // in force.
        m_env.reset();
        UserDefaults::resetStandard(AppPaths::preferencesFile());
    }

    // Writes all three switches, so nothing is left over from an earlier call. It posts no
    // notification itself; a test that changes them under an open form does that separately.
    static void enable(bool omniFocusOn, bool remindersOn, bool plainTextOn) {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setBool(QStringLiteral("isOmniFocusEnabled"), omniFocusOn);
        defaults.setBool(QStringLiteral("isRemindersEnabled"), remindersOn);
        defaults.setBool(QStringLiteral("isPlainTextEnabled"), plainTextOn);
    }
    // Lets queued continuations run.
    static void settle() {
        // One pass can queue more work, such as a finished load that starts the next, hence ten
        // passes. Held promises stay pending however often this runs.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    static QStringList spoken() { return Announcer::shared().recentTexts(); }

    std::unique_ptr<TestEnvironment> m_env;
    // The names must equal taskManagerTypeText() of their types, because tests match sources to
    // types by that text.
    QuickEntrySource omniFocus{QStringLiteral("OmniFocus")};
    QuickEntrySource reminders{QStringLiteral("Reminders")};
    QuickEntrySource plainText{QStringLiteral("Plain Text")};
};
