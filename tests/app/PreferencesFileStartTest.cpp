// A preferences file that cannot be used at start: the app starts on
// defaults without waiting on it, tells the user what happened through the
// real main window, and keeps the file as it was.

#include "app/ShellTestSupport.h"

#include "core/app/BrevantApp.h"
#include "ui/app/MainWindow.h"
#include "ui/app/PreferencesNotice.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts the real main window on a preferences file put in a chosen state, then checks what the
// user is told and what is left on disk. startWithPreferences() clears the path, lets the test's
// callback place the file, points the standard UserDefaults at it and only then builds the
// repository, the app and the window, each on the one before. The table-driven test repeats that
// start for each unusable file and compares snapshots from describePath(), or the bytes of the
// copy set aside. The last test does the same with a readable file and expects no notice.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What is at a path, without following a link: kind, target and (for a
// regular file) size and contents.
QString describePath(const QString& path) {
    const QFileInfo info(path);
    // Links are answered first, by their target alone. Following the one to /dev/zero would mean
    // reading a device that has no end.
    if (info.isSymLink()) return QStringLiteral("link to ") + info.symLinkTarget();
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("nothing");
    // A pipe is told by its mode and never opened: opening one for reading can block until a
    // writer comes.
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("pipe");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("folder");
    if (S_ISREG(st.st_mode))
        return QStringLiteral("file of %1 bytes, hash %2").arg(st.st_size).arg(qHash(readAll(path)));
    return QStringLiteral("other");
}

class PreferencesFileStartTest : public ShellTest {
protected:
    // The window goes first, since it holds references to the app and the repository. The test
    // below also calls this between its cases, so it must work again on pointers already empty.
    void TearDown() override {
        window.reset();
        app.reset();
        repository.reset();
        settle();
        UpdateService::setShared(nullptr);
        ShellTest::TearDown();
    }

    // A returning user's start: the board database is there from an earlier start.
    void startWithPreferences(const std::function<void(const QString&)>& placeFile) {
        PersistenceManager::shared();
        PersistenceManager::resetShared();
        const QString path = AppPaths::preferencesFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // mkfifo() and QFile::link() both fail on a path that is taken, so the callback has to
        // find it free.
        QFile::remove(path);
        placeFile(path);
        // This comes after placeFile(), so that the store meets the placed file, and before the
        // app and window that run on it.
        UserDefaults::resetStandard(path);
        UpdateService::setShared(&updates);
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &plainText; });
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>(repository.get());
        window = std::make_unique<MainWindow>(*app, *repository);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        runAll();
    }
    QMessageBox* notice() const { return window->findChild<QMessageBox*>(QStringLiteral("preferencesNotice")); }

    // updates and plainText are handed out as raw pointers. Declared first, they are destroyed
    // after the repository, app and window.
    NoAutomaticUpdates updates;
    MockTaskManager plainText;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(PreferencesFileStartTest, AnUnusableFileIsToldAndKeptAsItWas) {
    MessageCapture::expectInTest(QStringLiteral("Preferences file"));
    MessageCapture::expectInTest(QStringLiteral("Preferences not saved"));
    struct Case {
        const char* name;
        std::function<void(const QString&)> place;
        QStringList told;   // parts of what the notice says
        bool keptAside;     // moved aside, byte for byte; else left in place untouched
    };
    const QByteArray trailingComma = "{\n  \"isRemindersEnabled\": true,\n  \"isPlainTextEnabled\": true,\n}\n";
    const Case cases[] = {
        {"named pipe", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         {"is a named pipe, not a regular file", "left as it is", "not saved"}, false},
        {"link to a device", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); },
         {"is a device, not a regular file", "left as it is"}, false},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p + "/inside")); },
         {"is a folder, not a regular file", "left as it is"}, false},
        {"too large",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("{}");
             // One byte over the limit, the smallest size that exceeds it. The file closes as the
             // lambda ends, so its full size is on disk before the snapshot is taken.
             ASSERT_TRUE(f.resize(UserDefaults::maxFileSize + 1));
         },
         {"more than the 10 MB a preferences file may have", "left as it is"}, false},
        {"trailing comma",
         [&](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(trailingComma);
         },
         {"could not be read: ", "at line 4, column ", "It was kept as ", ".corrupt-"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already run SetUp() once and will run TearDown() at the end, so this
        // order keeps the pairs matched while each case gets a fresh environment.
        TearDown();
        SetUp();
        const QString path = AppPaths::preferencesFile();
        QString before;
        startWithPreferences([&](const QString& p) {
            c.place(p);
            // Taken between placing the file and creating the store, so it shows the file before
            // the application could touch it.
            before = describePath(p);
        });
        ASSERT_NE(notice(), nullptr);
        EXPECT_TRUE(notice()->isVisible());
        EXPECT_EQ(notice()->windowTitle(), PreferencesNotice::title);
        EXPECT_EQ(notice()->text(),
                  QStringLiteral("Brevant could not read its preferences and started with the default settings."));
        const QString details = notice()->informativeText();
        EXPECT_TRUE(details.contains(path)) << details.toStdString();
        for (const QString& part : c.told) EXPECT_TRUE(details.contains(part)) << details.toStdString();
        // A returning user's board: the guide does not come back.
        EXPECT_FALSE(app->showFirstRun());
        EXPECT_EQ(window->firstRunSheet(), nullptr);
        // The board runs on defaults: the plain-text source is on.
        EXPECT_EQ(app->board().loadingState().kind(), BoardLoadingState::Case::loaded);

        // A change made now is kept in memory; the file stays as it was.
        UserDefaults::standard().setBool(QStringLiteral("showProjectInfo"), false);
        const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"Brevant.json.corrupt-*"});
        if (c.keptAside) {
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(details.contains(aside[0])) << details.toStdString();
            EXPECT_EQ(readAll(QFileInfo(path).absolutePath() + "/" + aside[0]), trailingComma);
        } else {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_EQ(describePath(path), before);
        }
        // Closing the window and app gives a late save its chance to happen; the second comparison
        // would show it.
        window.reset();
        app.reset();
        settle();
        // The trailing-comma file was moved away, so its earlier description no longer applies to
        // this path.
        if (!c.keptAside) {
            EXPECT_EQ(describePath(path), before);
        }
    }
}

TEST_F(PreferencesFileStartTest, AReadableFileTellsNothing) {
    startWithPreferences([](const QString& p) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"brevant_first_run_completed\": true}");
    });
    EXPECT_EQ(notice(), nullptr);
    EXPECT_FALSE(app->showFirstRun());
}
