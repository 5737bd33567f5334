/*
 * Walks the onboarding guide from screen to screen by clicking its real buttons, then opens the
 * help panel, and saves a PNG at each stop, once per palette. The fixture's automation and
 * reminders objects are set before each view is built, and the clicks and runAll() then bring the
 * view to the state to be pictured. The checks cover only that each picture was saved, not how it
 * looks.
 */
#include "onboarding/OnboardingTestSupport.h"
#include "support/ScreenshotPalette.h"

#include "core/onboarding/FirstRunViewModel.h"
#include "ui/onboarding/CardButton.h"
#include "ui/onboarding/FirstRunView.h"
#include "ui/onboarding/OnboardingScreenContainer.h"
#include "ui/onboarding/PermissionsHelpView.h"
#include "ui/onboarding/TaskSourceScreen.h"
#include "ui/onboarding/WelcomeScreen.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

namespace {

class ScreenshotsTest : public OnboardingTest {};
}  // namespace

// Pictures of every screen of the guide and of the help panel, in the Fusion
// style with a light and a dark palette, for looking at by eye.
TEST_F(ScreenshotsTest, EveryScreenLightAndDark) {
    const QString folder = qEnvironmentVariable("BREVANT_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "BREVANT_SCREENSHOT_DIR not set";
    // The style goes in before standardPalette() is read, so the light palette is Fusion's own.
    // QApplication takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = QApplication::style()->standardPalette();
    for (const auto& [name, palette] : {std::pair{QStringLiteral("light"), light}, std::pair{QStringLiteral("dark"), darkScreenshotPalette()}}) {
        QApplication::setPalette(palette);
        auto save = [&](QWidget* widget, const QString& screen) {
            settle();
            // With the light palette, "guide-1-welcome" becomes guide-1-welcome-light.png. save()
            // creates no folders, so the folder must already exist; a failed save fails the test
            // but the remaining pictures are still tried.
            EXPECT_TRUE(widget->grab().save(folder + "/" + screen + "-" + name + ".png"));
        };
        for (const char* key : {"isOmniFocusEnabled", "isRemindersEnabled", "isPlainTextEnabled"})
            UserDefaults::standard().removeObject(QString::fromLatin1(key));
        // Set again on each pass, because the second guide below leaves automation not installed
        // and reminders at full access.
        automation->installed = true;
        reminders->status = ReminderStore::notDetermined;
        reminders->grant = false;
        {
            FirstRunView guide([] {}, [] { return readyFuture(WorkItemList{}); });
            guide.show();
            save(&guide, QStringLiteral("guide-1-welcome"));
            guide.welcomeScreen()->container()->primaryButton()->click();
            // Taken before runAll() to catch the loading state; after it, this picture would match
            // the next one.
            save(&guide, QStringLiteral("guide-2-sources-loading"));
            runAll();
            save(&guide, QStringLiteral("guide-2-sources"));
            TaskSourceScreen* sources = guide.taskSourceScreen();
            sources->omniFocusCard()->click();
            sources->remindersCard()->click();
            runAll();
            // A shown window does not shrink or grow to its new size hint by itself, so it is
            // refitted before the grab.
            guide.adjustSize();
            save(&guide, QStringLiteral("guide-2-sources-banners"));
            sources->container()->primaryButton()->click();
            save(&guide, QStringLiteral("guide-3-customization"));
        }
        {
            for (const char* key : {"isOmniFocusEnabled", "isRemindersEnabled", "isPlainTextEnabled"})
                UserDefaults::standard().removeObject(QString::fromLatin1(key));
            // The reverse of the first guide: automation missing, reminders access already given.
            automation->installed = false;
            reminders->status = ReminderStore::fullAccess;
            FirstRunView guide([] {}, [] { return readyFuture(WorkItemList{}); });
            guide.show();
            guide.welcomeScreen()->container()->primaryButton()->click();
            runAll();
            guide.taskSourceScreen()->omniFocusCard()->click();
            guide.taskSourceScreen()->remindersCard()->click();
            runAll();
            guide.adjustSize();
            save(&guide, QStringLiteral("guide-2-sources-omnifocus-missing"));
        }
        {
            automation->path = QStringLiteral("/usr/bin/osascript");
            PermissionsHelpView help([] {}, [] {});
            help.setAutoFillBackground(true);
            help.show();
            save(&help, QStringLiteral("permissions-help"));
        }
    }
    // The application's palette outlives this test, and the last pass leaves the dark one set.
    QApplication::setPalette(light);
}
