/*
 * Drives the WIP gauge preferences pane through clicks, slider moves and accessibility actions,
 * and reads the outcome back from the settings object, the pane's labels, its preview and the
 * stored record. The fixture makes a settings object for each test and open() builds a pane on it,
 * so whatever a test sets before open() is what the pane first shows. The pane refers to the
 * settings, which must exist before it and be destroyed after it. Changes run both ways: a slider
 * writes a threshold, and a threshold that gets pushed along moves the other slider and its label.
 */
#include "SettingsTestSupport.h"

#include "core/board/WIPGaugeSettings.h"
#include "core/services/Preferences.h"
#include "ui/settings/StepperButton.h"
#include "ui/settings/ToggleCard.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/settings/WIPGaugePreferencesPane.h"
#include "ui/settings/WIPGaugePreview.h"

#include <QAccessible>
#include <QLabel>
#include <QSlider>
#include <QTest>

namespace {

class WipGaugePaneTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The lowest level is let through so that the line about the pane's appearance reaches the
        // capture, and file logging is off so that the test leaves no log behind.
        LogManager::shared().setMinimumLogLevel(LogLevel::debug);
        LogManager::shared().setFileLoggingEnabled(false);
        // Made after the base set-up, because a new settings object starts from what is stored.
        settings = std::make_unique<WIPGaugeSettings>();
    }
    void TearDown() override {
        pane.reset();
        settings.reset();
        SettingsTest::TearDown();
    }
    // Calling this again builds the new pane before the old one is destroyed, so a test that opens
    // twice resets the pane first. Handling events after show() lets the pane finish appearing.
    WIPGaugePreferencesPane& open() {
        pane = std::make_unique<WIPGaugePreferencesPane>(*settings);
        pane->resize(700, 900);
        pane->show();
        QCoreApplication::processEvents();
        return *pane;
    }
    // The raw stored bytes, or nothing if no record exists. Comparing two of them shows whether
    // the stored content changed in between.
    static std::optional<QByteArray> record() {
        return UserDefaults::standard().dataValue(Preferences::wipGaugeSettings.name());
    }
    // Moves a slider the way a drag does: the handle held down passes every
    // position on the way.
    static void drag(QSlider* slider, int value) {
        // From 20 to 45 the handle visits 21, 22 and so on up to 45. The loop counts in its own
        // variable and does not read the slider back, so it ends even if the pane moves the handle
        // to a step meanwhile.
        slider->setSliderDown(true);
        for (int at = slider->sliderPosition(); at != value; at += at < value ? 1 : -1) slider->setSliderPosition(at);
        // Sets the target once more, which also covers a handle that was moved off it during the
        // last steps.
        slider->setSliderPosition(value);
        slider->setSliderDown(false);
    }

    std::unique_ptr<WIPGaugeSettings> settings;
    std::unique_ptr<WIPGaugePreferencesPane> pane;
    LogCapture log;
};

TEST_F(WipGaugePaneTest, TheToggleShowsAndHidesTheOtherSectionsAndTheAppearanceIsLogged) {
    open();
    EXPECT_EQ(log.count("WIPGaugePreferencesView appeared - enabled: false, warn: 20, max: 30"), 1);
    EXPECT_FALSE(pane->detailSections()->isVisible());
    EXPECT_FALSE(pane->enableCard()->isOn());
    QTest::mouseClick(pane->enableCard()->toggle(), Qt::LeftButton);
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_TRUE(pane->detailSections()->isVisible());
    // The sections are found by object name, so their visible headings are not checked here.
    for (const char* title : {"section:Preview", "section:Thresholds", "section:Options", "section:Status Indicators"})
        EXPECT_TRUE(pane->findChild<QWidget*>(title)) << title;
    QStringList legend;
    // The rows are compared in the order in which they were added to their parent, so the list
    // pins their sequence as well as their words.
    for (QLabel* row : pane->findChildren<QLabel*>("legendRow")) legend.append(row->text());
    EXPECT_EQ(legend, (QStringList{"Healthy level - WIP within capacity",
                                   "Approaching capacity - WIP near warning threshold",
                                   "At maximum capacity - WIP at maximum threshold",
                                   "Overloaded - WIP exceeds maximum threshold"}));
    QTest::mouseClick(pane->enableCard()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(pane->detailSections()->isVisible());
    // The first pane goes before the setting changes, and the log is cleared, so the count of 1
    // below belongs to the second appearance alone.
    pane.reset();
    settings->setIsEnabled(true);
    log.clear();
    open();
    EXPECT_EQ(log.count("WIPGaugePreferencesView appeared - enabled: true, warn: 20, max: 30"), 1);
}

// A screen reader's toggle on a settings switch is a user's change: the
// setting follows, not just the switch's look.
TEST_F(WipGaugePaneTest, TheScreenReadersToggleActionChangesTheSetting) {
    open();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane->enableCard()->toggle());
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    const QString toggleAction = QAccessibleActionInterface::toggleAction();
    ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(toggleAction));
    accessible->actionInterface()->doAction(toggleAction);
    EXPECT_TRUE(settings->isEnabled());
    // The state is asked for anew after each action, so it shows what a screen reader would be
    // told next.
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_TRUE(pane->detailSections()->isVisible());
    accessible->actionInterface()->doAction(toggleAction);
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_FALSE(accessible->state().checked);
    EXPECT_FALSE(pane->detailSections()->isVisible());
}

TEST_F(WipGaugePaneTest, TheExampleCountStepsByFiveWithinItsRangeAndStoresNothing) {
    settings->setIsEnabled(true);
    open();
    const std::optional<QByteArray> before = record();
    EXPECT_EQ(pane->exampleWipCount(), 40);
    // The example starts at 40, so eight steps of five reach 0 and the minus button switches off
    // there. From 0 it takes 24 steps to reach 120, where the plus button does the same.
    for (int i = 0; i < 8; ++i) pane->minusButton()->click();
    EXPECT_EQ(pane->exampleWipCount(), 0);
    EXPECT_FALSE(pane->minusButton()->isEnabled());
    EXPECT_EQ(pane->exampleCountLabel()->text(), QStringLiteral("0"));
    for (int i = 0; i < 24; ++i) pane->plusButton()->click();
    EXPECT_EQ(pane->exampleWipCount(), 120);
    EXPECT_FALSE(pane->plusButton()->isEnabled());
    EXPECT_TRUE(pane->minusButton()->isEnabled());
    // The example count belongs to the pane alone; the stored record is byte for byte what it was.
    EXPECT_EQ(record(), before);
}

TEST_F(WipGaugePaneTest, SlidersProduceMultiplesOfFiveAndKeepWarningAtOrBelowMaximum) {
    settings->setIsEnabled(true);
    open();
    QSlider* warn = pane->warnSlider();
    QSlider* maximum = pane->maxSlider();
    // Collects each threshold announced during the drags and the direct changes below, to be
    // checked for multiples of five in one go.
    QList<int> seen;
    QObject::connect(settings.get(), &WIPGaugeSettings::warnThresholdChanged, [&](int v) { seen.append(v); });
    QObject::connect(settings.get(), &WIPGaugeSettings::maxThresholdChanged, [&](int v) { seen.append(v); });

    // The warning starts at 20 and the maximum at 30. Dragging the warning past 30 pushes the
    // maximum along, and both end at 45.
    drag(warn, 45);
    EXPECT_EQ(settings->warnThreshold(), 45);
    EXPECT_EQ(settings->maxThreshold(), 45);
    EXPECT_EQ(maximum->value(), 45);  // the other slider follows
    EXPECT_EQ(pane->maxValueLabel()->text(), QStringLiteral("45"));
    drag(warn, 20);
    EXPECT_EQ(settings->maxThreshold(), 45);  // a pushed maximum stays up

    // Puts the starting values back, with the warning already below the new maximum.
    settings->setWarnThreshold(20);
    settings->setMaxThreshold(30);
    // The same push the other way: a maximum of 15 takes the warning of 20 down with it, and
    // raising the maximum again leaves the warning at 15.
    drag(maximum, 15);
    EXPECT_EQ(settings->warnThreshold(), 15);
    EXPECT_EQ(settings->maxThreshold(), 15);
    drag(maximum, 30);
    EXPECT_EQ(settings->warnThreshold(), 15);
    // The handle passed positions such as 21 and 22, yet none of them may have been announced as a
    // threshold.
    for (int v : seen) EXPECT_EQ(v % 5, 0) << v;

    // The ends of each slider.
    warn->setValue(warn->maximum());
    EXPECT_EQ(settings->warnThreshold(), 100);
    maximum->setValue(maximum->maximum());
    EXPECT_EQ(settings->maxThreshold(), 120);
    maximum->setValue(maximum->minimum());
    EXPECT_EQ(settings->maxThreshold(), 10);
    // Looks for labels with exactly these texts, the lowest and highest values of the two sliders.
    for (const char* end : {"5", "100", "10", "120"}) {
        bool found = false;
        for (QLabel* label : pane->findChildren<QLabel*>()) found = found || label->text() == QLatin1String(end);
        EXPECT_TRUE(found) << end;
    }
}

// A screen reader reads and sets the threshold itself, in steps of five,
// and reads the new threshold after each arrow press.
TEST_F(WipGaugePaneTest, AScreenReaderReadsAndSetsTheThresholdsInStepsOfFive) {
    settings->setIsEnabled(true);
    open();
    struct Case {
        QSlider* slider;
        double value, minimum, maximum;
    };
    for (const Case& c : {Case{pane->warnSlider(), 20, 5, 100}, Case{pane->maxSlider(), 30, 10, 120}}) {
        SCOPED_TRACE(c.slider->accessibleName().toStdString());
        QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(c.slider)->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toDouble(), c.value);
        EXPECT_EQ(value->minimumValue().toDouble(), c.minimum);
        EXPECT_EQ(value->maximumValue().toDouble(), c.maximum);
        EXPECT_EQ(value->minimumStepSize().toDouble(), 5.0);
    }

    // Each arrow press is read as the new threshold.
    QSlider* warn = pane->warnSlider();
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(warn)->valueInterface();
    QList<double> read;
    // From 20 two presses to the right give 25 and 30. Page Down also moves by one step of five
    // and not by a larger page, which gives 25.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_PageDown}) {
        QTest::keyClick(warn, key);
        read.append(value->currentValue().toDouble());
    }
    EXPECT_EQ(read, (QList<double>{25, 30, 25}));
    EXPECT_EQ(settings->warnThreshold(), 25);

    // A value set between steps lands on the nearest step.
    value->setCurrentValue(43);
    EXPECT_EQ(settings->warnThreshold(), 45);
    EXPECT_EQ(value->currentValue().toDouble(), 45.0);
    value->setCurrentValue(60);
    EXPECT_EQ(settings->warnThreshold(), 60);
    EXPECT_EQ(pane->warnValueLabel()->text(), QStringLiteral("60"));
}

TEST_F(WipGaugePaneTest, AStoredThresholdOffTheStepIsShownAsItIsAndNotRewritten) {
    settings->setIsEnabled(true);
    // The maximum goes up before the warning is set. 200 lies beyond the slider's end of 120 and
    // 23 lies between two steps, so neither is a value the sliders could produce.
    settings->setMaxThreshold(200);
    settings->setWarnThreshold(23);
    // Taken after the two changes and before the pane opens, so a difference could come from the
    // opening alone.
    const std::optional<QByteArray> before = record();
    open();
    EXPECT_EQ(pane->warnValueLabel()->text(), QStringLiteral("23"));
    EXPECT_EQ(pane->maxValueLabel()->text(), QStringLiteral("200"));
    EXPECT_EQ(record(), before);
    EXPECT_EQ(settings->warnThreshold(), 23);
}

TEST_F(WipGaugePaneTest, ThePreviewFollowsTheThresholds) {
    settings->setIsEnabled(true);
    settings->setMaxThreshold(35);
    settings->setWarnThreshold(20);
    open();
    // The example count of 40 is held against a maximum of 35, which is overloaded. The drags
    // below lift the maximum to 40, exactly reached, and then to 45, where 40 is still above the
    // warning of 20.
    EXPECT_EQ(pane->preview()->countText(), QStringLiteral("40/35 WIP"));
    EXPECT_EQ(pane->preview()->status().description, QStringLiteral("Overloaded"));
    drag(pane->maxSlider(), 40);
    EXPECT_EQ(pane->preview()->status().description, QStringLiteral("At maximum capacity"));
    drag(pane->maxSlider(), 45);
    EXPECT_EQ(pane->preview()->status().description, QStringLiteral("Approaching capacity"));
    EXPECT_EQ(pane->preview()->accessibleDescription(), QStringLiteral("40/45 WIP, Approaching capacity"));
    // Five steps take the example from 40 to 15, below the warning of 20.
    for (int i = 0; i < 5; ++i) pane->minusButton()->click();
    EXPECT_EQ(pane->preview()->status().description, QStringLiteral("Healthy level"));

    struct Case {
        qint64 count;
        int warn, max;
        const char* emoji;
    };
    // Both limits count as reached when equal: 30 of 30 is at maximum, 20 is at warning, 19 is
    // below it and 31 is over. With 0, 0, 0 the count equals both limits, and the maximum wins.
    for (const Case& c : {Case{31, 20, 30, "\U0001F525"}, Case{30, 20, 30, "\u26A0\uFE0F"}, Case{19, 20, 30, "\u2705"},
                          Case{20, 20, 30, "\u26A1\uFE0F"}, Case{0, 0, 0, "\u26A0\uFE0F"}})
        EXPECT_EQ(WIPGaugePreview::statusFor(c.count, c.warn, c.max).emoji, QString::fromUtf8(c.emoji)) << c.count;
}

TEST_F(WipGaugePaneTest, QueueColumnsToggleWritesTheSetting) {
    settings->setIsEnabled(true);
    open();
    EXPECT_TRUE(pane->queueColumnsCard()->isOn());
    QTest::mouseClick(pane->queueColumnsCard()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(settings->includeQueueColumns());
    // A second settings object reads what was stored, so this shows that the click was saved and
    // not just kept in memory.
    WIPGaugeSettings reread;
    EXPECT_FALSE(reread.includeQueueColumns());
}

}  // namespace
