/*
 * Assembles the scrolling General page from section builders, which the constructor calls in
 * display order. Steppers and toggles are tied to their preferences and store the values
 * themselves. The pane acts on its own only where something further must happen: the filter
 * toggle, the update check and the guide reset post notifications, and two of the buttons carry a
 * spoken follow-up. Cards are found again by object name, while the two push buttons are kept in
 * members that their section builders set.
 */
#include "ui/settings/GeneralSettingsPane.h"

#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "platform/Announcer.h"
#include "platform/NotificationCenter.h"
#include "ui/settings/DayStepperCard.h"
#include "ui/settings/SettingCard.h"
#include "ui/settings/SettingsAccessibility.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StepperButton.h"
#include "ui/settings/ToggleCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// A card row of a title, a description and a button at the trailing edge.
SettingCard* buttonCard(const QString& title, const QString& description, QPushButton* button, QWidget* parent,
                        const QString& note = {}) {
    auto* card = new SettingCard(parent);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(SettingsStyle::label(title, SettingsStyle::subheadlineMediumFont(), false, card));
    texts->addWidget(SettingsStyle::label(description, SettingsStyle::captionFont(), true, card));
    // The texts take all the spare width, which pushes the button to the trailing edge.
    row->addLayout(texts, 1);
    // The callers create the button without a parent, so this is where it gets an owner: the card
    // deletes it from now on.
    button->setParent(card);
    row->addWidget(button, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    // Without a note no label is added, so the card ends with its row.
    if (!note.isEmpty()) card->contentLayout()->addWidget(SettingsStyle::label(note, SettingsStyle::captionFont(), true, card));
    return card;
}

// Builds a toggle and ties it to its preference in one step. The badge is the key combination for
// toggles that concern one, such as "Ctrl+K", and std::nullopt for the rest.
ToggleCard* boundToggle(const Preference<bool>& preference, const QString& title, const QString& description,
                        const QString& help, const std::optional<QString>& badge, QWidget* parent) {
    auto* card = new ToggleCard(title, description, help, badge, parent);
    card->bindToPreference(preference);
    return card;
}
}  // namespace

GeneralSettingsPane::GeneralSettingsPane(QWidget* parent) : QScrollArea(parent) {
    SettingsAccessibility::install();
    const auto [page, column] =
        SettingsStyle::startPane(this, QStringLiteral("GeneralSettingsPaneView"), QStringLiteral("General"),
                                 QStringLiteral("Configure application behaviour and preferences"));

    // The order of these calls is the order on screen. checkNowButton() and resetGuideButton()
    // return null until updatesSection() and onboardingSection() have run, so no earlier builder
    // may use them.
    column->addWidget(completedDataSection(page));
    column->addWidget(filteringSection(page));
    column->addWidget(visualCluesSection(page));
    column->addWidget(appearanceSection(page));
    column->addWidget(audioFeedbackSection(page));
    column->addWidget(keyboardShortcutsSection(page));
    column->addWidget(updatesSection(page));
    column->addWidget(onboardingSection(page));
    // The stretch takes up leftover height, so the sections stay together at the top of a tall
    // window.
    column->addStretch(1);
    // The scroll area takes ownership of the page here. Qt needs the page's layout to be in place
    // before this call, or the page would not become visible.
    setWidget(page);
}

QWidget* GeneralSettingsPane::completedDataSection(QWidget* page) {
    using namespace SettingsStyle;
    // Reading::number shows a stored fraction or an amount outside the limits as it is: 2.5
    // appears as "2.5 days". The limits of 1 and 14 restrain only the presses.
    auto* retrieval = new DayStepperCard(
        Preferences::retrievalDays, DayStepperCard::Reading::number, minimumDays, maximumDays, QStringLiteral("Completed Tasks History"),
        QStringLiteral("Fetch completed tasks from the last "),
        QStringLiteral("This setting determines how many days into the past to display completed tasks from OmniFocus."),
        page);
    // Only the screen reader's press of "-" confirms the new value aloud.
    retrieval->minusButton()->setAccessiblePressFollowUp([] {
        // Reads the preference when it speaks instead of capturing a value at construction, and
        // formats it as the card does, so the spoken number matches the shown one.
        Announcer::shared().announce(QStringLiteral("Completed tasks history set to ") +
                                     QString::number(Preferences::retrievalDays.numberValue()) +
                                     QStringLiteral(" days"));
    });
    return section(QStringLiteral("Completed Data"),
                   QStringLiteral("Configure how completed tasks are retrieved and displayed"), {retrieval},
                   page);
}

QWidget* GeneralSettingsPane::filteringSection(QWidget* page) {
    using namespace SettingsStyle;
    ToggleCard* filter = boundToggle(Preferences::excludeDoneTasksFromFilter, QStringLiteral("Filter Out Completed Tasks"),
                                     QStringLiteral("Don't include Done tasks when filtering"),
                                     QStringLiteral("When enabled, completed tasks will be excluded from filter results"),
                                     std::nullopt, page);
    // The post carries no value, so a listener has to read the preference to learn the new
    // setting.
    connect(filter, &ToggleCard::boundValueChanged, this,
            [] { NotificationCenter::defaultCenter().post(NotificationNames::tagFilterUpdated); });
    return section(QStringLiteral("Filtering"),
                   QStringLiteral("Configure how filtering behavior works throughout the app"), {filter}, page);
}

QWidget* GeneralSettingsPane::visualCluesSection(QWidget* page) {
    using namespace SettingsStyle;
    // Unlike the history stepper, this one reads with Reading::positive, so a stored 0 or negative
    // amount shows as the preference's default and a press steps on from that default.
    auto* ageing = new DayStepperCard(
        Preferences::workAgeWarningDays, DayStepperCard::Reading::positive, minimumDays, maximumDays, QStringLiteral("Task Aging Warning"),
        QStringLiteral("Warn me when tasks are older than "),
        QStringLiteral("This setting determines when to indicate that a work item is aging."), page);
    return section(
        QStringLiteral("Visual Clues"), QStringLiteral("Configure visual indicators and styling options"),
        {ageing,
         boundToggle(Preferences::useColumnHeaderColorAsBackground, QStringLiteral("Column Header Backgrounds"),
                     QStringLiteral("Use column header colour as background colour"),
                     QStringLiteral("When enabled, the column background colour will match the header colour"),
                     std::nullopt, page),
         boundToggle(Preferences::showFlaggedEffects, QStringLiteral("Flagged Item Effects"),
                     QStringLiteral("Display visual effects for flagged items"),
                     QStringLiteral("When enabled, flagged tasks will have distinctive visual effects like shadows "
                         "and transforms"),
                     std::nullopt, page)},
        page);
}

QWidget* GeneralSettingsPane::appearanceSection(QWidget* page) {
    using namespace SettingsStyle;
    // Ctrl+K is written out twice, in the help text and in the badge. Nothing links the two
    // strings, so they have to be changed together.
    return section(
        QStringLiteral("Appearance"), QStringLiteral("Customise how task information is displayed"),
        {boundToggle(Preferences::showProjectInfo, QStringLiteral("Project Information"),
                     QStringLiteral("Show project name on cards"),
                     QStringLiteral("When enabled, task cards will display their associated project. Toggle with "
                                    "Ctrl+K shortcut."),
                     QStringLiteral("Ctrl+K"), page)},
        page);
}

QWidget* GeneralSettingsPane::audioFeedbackSection(QWidget* page) {
    using namespace SettingsStyle;
    // The toggle only stores the choice; no sound is started or stopped from here.
    return section(
        QStringLiteral("Audio Feedback"), QStringLiteral("Configure sound effects and audio notifications"),
        {boundToggle(Preferences::soundsEnabled, QStringLiteral("Task Movement Sounds"),
                     QStringLiteral("Play sounds on task movement"),
                     QStringLiteral("When enabled, audio feedback will play when tasks are moved between columns or "
                                    "swimlanes"),
                     std::nullopt, page)},
        page);
}

QWidget* GeneralSettingsPane::keyboardShortcutsSection(QWidget* page) {
    using namespace SettingsStyle;
    // The pane registers no keys itself; both toggles just store whether a shortcut may act. The
    // second preference has Cmd and Enter in its name while the texts say Ctrl and Return, yet it
    // is one and the same setting.
    return section(
        QStringLiteral("Keyboard Shortcuts"), QStringLiteral("Configure keyboard shortcuts for task manipulation"),
        {boundToggle(Preferences::enableSpaceToMoveNext, QStringLiteral("Space Bar Navigation"),
                     QStringLiteral("Space bar moves card to next column"),
                     QStringLiteral("When enabled, pressing space will advance the selected task to the next column"),
                     QStringLiteral("Space"), page),
         boundToggle(Preferences::enableCmdShiftEnterToComplete, QStringLiteral("Quick Complete"),
                     QStringLiteral("Ctrl+Shift+Return moves card to Done column"),
                     QStringLiteral("When enabled, pressing Ctrl+Shift+Return will complete the selected task"),
                     QStringLiteral("Ctrl+Shift+Return"), page)},
        page);
}

QWidget* GeneralSettingsPane::updatesSection(QWidget* page) {
    using namespace SettingsStyle;
    // Created without a parent, since buttonCard() hands it to its card further down.
    m_checkNow = new PressActionButton(QStringLiteral("Check Now"));
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    m_checkNow->setDefault(false);
    // In a dialog a push button is an auto-default one unless told otherwise, and Return could
    // then press it. Setting this explicitly also holds after the button is moved into its card.
    m_checkNow->setAutoDefault(false);
    connect(m_checkNow, &QPushButton::clicked, this, &GeneralSettingsPane::checkForUpdatesNow);
    // The two cards are independent: the button requests a check whatever the startup toggle says,
    // and pressing it leaves the toggle's preference alone.
    return section(
        QStringLiteral("Updates"), QStringLiteral("Configure automatic update checking"),
        {boundToggle(Preferences::checkUpdatesOnStartup, QStringLiteral("Check for Updates on Startup"),
                     QStringLiteral("Automatically check for new versions when the app launches"),
                     QStringLiteral("When enabled, Brevant will check for updates once every 24 hours when you start "
                         "the app"),
                     std::nullopt, page),
         buttonCard(QStringLiteral("Check for Updates Now"),
                    QStringLiteral("Check if a newer version of Brevant is available"), m_checkNow, page)},
        page);
}

QWidget* GeneralSettingsPane::onboardingSection(QWidget* page) {
    using namespace SettingsStyle;
    m_resetGuide = new PressActionButton(QStringLiteral("Reset Guide"));
    m_resetGuide->setObjectName(QStringLiteral("resetGuide"));
    m_resetGuide->setAutoDefault(false);
    // Every press runs the reset; the follow-up set below is an extra for a screen reader's press.
    connect(m_resetGuide, &QPushButton::clicked, this, &GeneralSettingsPane::resetOnboardingGuide);
    // Says aloud what the toast from resetOnboardingGuide() puts in writing. An ordinary click
    // gets the toast alone.
    m_resetGuide->setAccessiblePressFollowUp([] {
        Announcer::shared().announce(QStringLiteral(
            "Onboarding guide has been reset. It will be shown the next time you launch the app."));
    });
    return section(
        QStringLiteral("Onboarding"), QStringLiteral("Manage application onboarding and first-run experience"),
        {buttonCard(QStringLiteral("Reset Onboarding Guide"),
                    QStringLiteral("Show the onboarding screens again on next launch"), m_resetGuide, page,
                    QStringLiteral("This will show the welcome guide and task source selection on the next app "
                        "launch."))},
        page);
}

// The key is the preference's name, as in Preferences::retrievalDays.name(). The search goes
// through all nested children, and a key without a stepper gives null.
DayStepperCard* GeneralSettingsPane::stepper(const QString& key) const {
    return findChild<DayStepperCard*>(QStringLiteral("stepper:") + key);
}

// Toggles have a prefix of their own, so a stepper's key finds nothing here and the result is
// null.
ToggleCard* GeneralSettingsPane::toggleCard(const QString& key) const {
    return findChild<ToggleCard*>(QStringLiteral("toggle:") + key);
}

// Only asks for a check; the work and its outcome belong to whoever observes the notification.
void GeneralSettingsPane::checkForUpdatesNow() {
    std::fputs("[Settings] Check Now button pressed\n", stdout);
    // Output to a pipe or file is buffered in blocks, so without the flush the line could appear
    // much later.
    std::fflush(stdout);
    NotificationCenter::defaultCenter().post(NotificationNames::checkForUpdatesRequested);
}

void GeneralSettingsPane::resetOnboardingGuide() {
    // This flag is all that is reset; the guide does not open now, and other preferences keep
    // their values.
    Preferences::firstRunCompleted.set(false);
    // After the current event, so the flag is stored before anyone hears of it.
    QTimer::singleShot(0, [] {
        // The toast's text travels as the notification's object. The lambda captures nothing from
        // the pane, so the toast is still requested if the pane is destroyed before the timer
        // fires.
        NotificationCenter::defaultCenter().post(NotificationNames::showToastNotification,
                                                 QStringLiteral("Onboarding guide will be shown on next app launch"));
    });
}
