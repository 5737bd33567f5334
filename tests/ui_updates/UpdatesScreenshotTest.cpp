#include "app/ShellTestSupport.h"
#include "support/ScreenshotPalette.h"

#include "core/updates/SemVerVersion.h"
#include "ui/app/AboutWindow.h"
#include "ui/updates/UpdateDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>

// Pictures of the three update windows and the About window under the Fusion
// style with a light and a dark palette, for a person to look at. Runs only
// when BREVANT_SCREENSHOT_DIR names a folder to write them to.
namespace {

class UpdatesScreenshots : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_session = std::make_unique<ScreenshotSession>();
        if (!m_session->isActive()) GTEST_SKIP() << "set BREVANT_SCREENSHOT_DIR to write the pictures";
    }
    void TearDown() override {
        m_session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellTest::TearDown();
    }
    void save(QWidget* window, const QString& name, bool dark) {
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(50);
        const QString path = m_session->path(name, dark);
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    }

    std::unique_ptr<ScreenshotSession> m_session;
};

TEST_F(UpdatesScreenshots, UpdateWindowsAndAboutInLightAndDark) {
    for (bool dark : {false, true}) {
        m_session->usePalette(dark);
        UpdateDialogs dialogs;
        dialogs.showCheckingProgress();
        settle();
        save(dialogs.currentWindow(), QStringLiteral("update-checking"), dark);
        dialogs.showUpToDateAlert();
        settle();
        save(dialogs.currentWindow(), QStringLiteral("update-up-to-date"), dark);
        dialogs.showUpdateAvailableAlert(SemVerVersion(1, 4, 0, 57), SemVerVersion(1, 5, 0, 60), std::nullopt);
        settle();
        save(dialogs.currentWindow(), QStringLiteral("update-available"), dark);
        if (dialogs.currentWindow()) dialogs.currentWindow()->close();

        QPointer<AboutWindow> about = AboutWindow::open();
        // The rings grow for a moment after opening: the picture shows them spread.
        QTest::qWait(1200);
        save(about, QStringLiteral("about"), dark);
        if (about) about->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
