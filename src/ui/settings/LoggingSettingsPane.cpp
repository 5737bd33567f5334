/*
 * Builds the logging page and passes what the user picks on to LogManager. The constructor copies
 * the manager's three settings, the section builders make the controls from those copies, and the
 * picker signals are connected after that. A handler compares the new value with its copy, stops
 * if they are equal, and otherwise updates the copy and the page, calls the manager and announces
 * the change. The switch for file logging also decides whether the cards for the file level and
 * the log file are visible.
 */
#include "ui/settings/LoggingSettingsPane.h"

#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "core/updates/Bundle.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"
#include "ui/common/IconTextButton.h"
#include "ui/settings/LogViewer.h"
#include "ui/settings/SettingCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ToggleCard.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Each row shows the level's name and carries its numeric value as item data, which the handlers
// turn back into a level with logLevelFromValue.
QComboBox* levelCombo(LogLevel selected, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    for (LogLevel level : allLogLevels()) combo->addItem(logLevelDisplayName(level), logLevelValue(level));
    // Rows are added in the order of allLogLevels(), so a level's position in that list is also
    // its row. A level not in the list would give -1, which leaves the combo with no selection.
    combo->setCurrentIndex(int(allLogLevels().indexOf(selected)));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

QString currentLevelText(LogLevel level) { return QStringLiteral("Current level: ") + logLevelDisplayName(level); }

// A row of a title and its "Current level:" caption, with the picker at the trailing edge.
SettingCard* pickerCard(const QString& title, QLabel* caption, QComboBox* picker, const QString& note, QWidget* parent) {
    auto* card = new SettingCard(parent);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(SettingsStyle::label(title, SettingsStyle::subheadlineMediumFont(), false, card));
    // The caption and the picker arrive with the page as their parent. Moving them to the card
    // makes them hide and be destroyed together with it.
    caption->setParent(card);
    texts->addWidget(caption);
    // The stretch of 1 gives the texts all spare width, which pushes the picker to the trailing
    // edge.
    row->addLayout(texts, 1);
    picker->setParent(card);
    row->addWidget(picker, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    card->contentLayout()->addWidget(SettingsStyle::label(note, SettingsStyle::captionFont(), true, card));
    return card;
}
}  // namespace

// The emoji are written as UTF-8 byte escapes, so they have to go through fromUtf8 to become
// proper QString characters. A value outside the five cases would leave the emoji empty and the
// title would start with a space.
QString LoggingSettingsPane::rowTitle(LogLevel level) {
    QString emoji;
    switch (level) {
    case LogLevel::fault: emoji = QString::fromUtf8("\xF0\x9F\x94\xA5"); break;
    case LogLevel::error: emoji = QString::fromUtf8("\xE2\x9D\x8C"); break;
    case LogLevel::notice: emoji = QString::fromUtf8("\xE2\x9A\xA0\xEF\xB8\x8F"); break;
    case LogLevel::info: emoji = QString::fromUtf8("\xE2\x84\xB9\xEF\xB8\x8F"); break;
    case LogLevel::debug: emoji = QString::fromUtf8("\xF0\x9F\x94\x8D"); break;
    }
    return emoji + QLatin1Char(' ') + logLevelDisplayName(level);
}

// The texts describe a threshold, not a single level: choosing "error" covers errors and critical
// failures, while "debug" covers everything. The empty string at the end is reached only by a
// value outside the five cases.
QString LoggingSettingsPane::levelDescription(LogLevel level) {
    switch (level) {
    case LogLevel::fault: return QStringLiteral("Only critical system failures");
    case LogLevel::error: return QStringLiteral("Errors and critical failures");
    case LogLevel::notice: return QStringLiteral("Important events, errors and failures");
    case LogLevel::info: return QStringLiteral("General information and all higher levels");
    case LogLevel::debug: return QStringLiteral("All messages including detailed debug information");
    }
    return {};
}

// The settings are copied in the initialiser list because the section builders preselect their
// controls from these members.
LoggingSettingsPane::LoggingSettingsPane(QWidget* parent)
    : QScrollArea(parent),
      m_minimumLogLevel(LogManager::shared().minimumLogLevel()),
      m_isFileLoggingEnabled(LogManager::shared().isFileLoggingEnabled()),
      m_fileLogLevel(LogManager::shared().fileLogLevel()) {
    setAccessibleName(QStringLiteral("Logging Settings"));
    setAccessibleDescription(
        QStringLiteral("Configure log levels and view information about different log level types"));
    using namespace SettingsStyle;
    const auto [page, column] = startPane(this, QStringLiteral("LoggingSettingsPaneView"), QStringLiteral("Logging"),
                                          QStringLiteral("Configure logging levels and file output"));

    // The builders also fill the member pointers that the rest of the constructor uses, so they
    // must run before the connections and updateFileCards() below.
    column->addWidget(globalSection(page));
    column->addWidget(fileLoggingSection(page));
    column->addWidget(aboutLevelsSection(page));

    m_version = label(QStringLiteral("Version ") + Bundle::main().releaseVersionNumber(), captionFont(), true, page);
    m_version->setObjectName(QStringLiteral("versionFooter"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setContentsMargins(0, 24, 0, 0);
    column->addWidget(m_version);
    // The trailing stretch takes up spare height, so the sections stay together at the top of a
    // tall window.
    column->addStretch(1);
    // The scroll area takes ownership of the page here, once its column is complete.
    setWidget(page);

    // Connected only now, so the index changes that levelCombo() causes while filling and
    // preselecting the combos reach no handler.
    connect(m_levelPicker, &QComboBox::currentIndexChanged, this, &LoggingSettingsPane::minimumLevelChosen);
    connect(m_fileLevelPicker, &QComboBox::currentIndexChanged, this, &LoggingSettingsPane::fileLevelChosen);
    // The description contains the current level, so minimumLevelChosen() has to rebuild the same
    // sentence after each change.
    m_levelPicker->setAccessibleDescription(QStringLiteral("Set the minimum logging level for the application. Current level is ") +
                                            logLevelDisplayName(m_minimumLogLevel) + QStringLiteral("."));
    // Sets the first visibility of the file cards from the copied switch; both cards must exist by
    // now.
    updateFileCards();
}

QWidget* LoggingSettingsPane::globalSection(QWidget* page) {
    using namespace SettingsStyle;
    m_levelPicker = levelCombo(m_minimumLogLevel, page);
    m_levelPicker->setObjectName(QStringLiteral("minimumLevelPicker"));
    m_levelPicker->setAccessibleName(QStringLiteral("Minimum log level"));
    m_levelCaption = label(currentLevelText(m_minimumLogLevel), captionFont(), true, page);
    QWidget* global = section(
        QStringLiteral("Global Logging Settings"), QStringLiteral("Configure the minimum log level for the application"),
        {pickerCard(QStringLiteral("Minimum Log Level"), m_levelCaption, m_levelPicker,
                    QStringLiteral("This setting determines which messages will be shown in the system log."), page)},
        page);
    global->setAccessibleName(QStringLiteral("Global logging settings"));
    return global;
}

// All three cards are built even when file logging is off. Switching later only shows or hides
// them, so their pointers stay valid for the handlers.
QWidget* LoggingSettingsPane::fileLoggingSection(QWidget* page) {
    using namespace SettingsStyle;
    m_fileLoggingCard = new ToggleCard(
        QStringLiteral("Enable File Logging"), QStringLiteral("Save log messages to a local file"),
        QStringLiteral("When enabled, logs will be written to a file in addition to the system log"), std::nullopt,
        page);
    m_fileLoggingCard->setObjectName(QStringLiteral("fileLoggingCard"));
    // The state is set before the connection is made, so showing the stored value cannot call
    // fileLoggingSwitched().
    m_fileLoggingCard->setOn(m_isFileLoggingEnabled);
    connect(m_fileLoggingCard, &ToggleCard::toggledByUser, this, &LoggingSettingsPane::fileLoggingSwitched);

    m_fileLevelPicker = levelCombo(m_fileLogLevel, page);
    m_fileLevelPicker->setObjectName(QStringLiteral("fileLevelPicker"));
    m_fileLevelPicker->setAccessibleName(QStringLiteral("File log level"));
    m_fileLevelCaption = label(currentLevelText(m_fileLogLevel), captionFont(), true, page);
    m_fileLevelCard = pickerCard(QStringLiteral("File Log Level"), m_fileLevelCaption, m_fileLevelPicker,
                                 QStringLiteral("This setting determines which messages will be written to the log file."),
                                 page);
    m_fileLevelCard->setObjectName(QStringLiteral("fileLevelCard"));

    // Must come before section(), which takes m_logFileCard in its list of cards.
    buildLogFileCard(page);

    QWidget* file = section(QStringLiteral("File Logging"), QStringLiteral("Configure how log messages are saved to disk"),
                            {m_fileLoggingCard, m_fileLevelCard, m_logFileCard}, page);
    file->setAccessibleName(QStringLiteral("File logging settings"));
    return file;
}

// "Log File Management": where the file is and the log viewer.
void LoggingSettingsPane::buildLogFileCard(QWidget* page) {
    using namespace SettingsStyle;
    m_logFileCard = new SettingCard(page);
    m_logFileCard->setObjectName(QStringLiteral("logFileCard"));
    m_logFileCard->contentLayout()->addWidget(
        label(QStringLiteral("Log File Management"), subheadlineMediumFont(), false, m_logFileCard));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    // Without a log file path there is nothing to reveal, so the button is not made.
    // m_showInFileManager then stays null, and callers of showInFileManagerButton() must allow for
    // that.
    if (FileLogger::fileURL()) {
        m_showInFileManager = new IconTextButton(IconMap::shared().icon(QStringLiteral("folder")),
                                                 QStringLiteral("Show in File Manager"), m_logFileCard);
        m_showInFileManager->setObjectName(QStringLiteral("showInFileManager"));
        // In a dialog, Qt makes push buttons auto-default, and Enter pressed in another control
        // could then trigger one. This is turned off for both buttons.
        m_showInFileManager->setAutoDefault(false);
        connect(m_showInFileManager, &QPushButton::clicked, this, &LoggingSettingsPane::revealLogFile);
        buttons->addWidget(m_showInFileManager);
    }
    m_openViewer = new IconTextButton(IconMap::shared().icon(QStringLiteral("list.bullet.rectangle.portrait")),
                                      QStringLiteral("Open Log Viewer…"), m_logFileCard);
    m_openViewer->setObjectName(QStringLiteral("openLogViewer"));
    m_openViewer->setAutoDefault(false);
    connect(m_openViewer, &QPushButton::clicked, this, &LoggingSettingsPane::openLogViewer);
    buttons->addWidget(m_openViewer);
    buttons->addStretch(1);
    m_logFileCard->contentLayout()->addLayout(buttons);
}

// The rows come from allLogLevels(), so they follow the same order as the pickers, and a level
// added to that list gets a row without a change here.
QWidget* LoggingSettingsPane::aboutLevelsSection(QWidget* page) {
    using namespace SettingsStyle;
    auto* about = new SettingCard(page);
    about->contentLayout()->setSpacing(12);
    for (LogLevel level : allLogLevels()) {
        auto* row = new QWidget(about);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QLabel* title = label(rowTitle(level), headlineFont(), false, row);
        // The title and the dash keep to one line. Only the description, which has the stretch,
        // wraps when the pane is narrow.
        title->setWordWrap(false);
        line->addWidget(title);
        QLabel* dash = label(QString(QChar(0x2014)), bodyFont(), false, row);
        dash->setWordWrap(false);
        line->addWidget(dash);
        line->addWidget(label(levelDescription(level), bodyFont(), true, row), 1);
        // The accessible name uses the plain level name, so the row's own name carries no emoji.
        row->setAccessibleName(logLevelDisplayName(level) + QStringLiteral(" log level"));
        row->setAccessibleDescription(levelDescription(level));
        about->contentLayout()->addWidget(row);
    }
    QWidget* aboutSection = section(QStringLiteral("About Log Levels"),
                                    QStringLiteral("Descriptions of available log levels"), {about}, page);
    aboutSection->setAccessibleName(QStringLiteral("About logging levels information"));
    return aboutSection;
}

// Runs for every show event, not just the first, so the introduction is scheduled again whenever
// the pane comes back into view.
void LoggingSettingsPane::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    Scheduler::shared().schedule(500, this, [] {
        Announcer::shared().announce(
            QStringLiteral("Logging settings page. Use the log level picker to set the minimum logging level."));
    });
}

// The level is read from the row's item data, not from the row number, so the handler does not
// depend on the order of rows. With the copy at info, picking error passes the check, changes
// copy, caption and description, and then goes to the manager and the announcer. Picking info
// again stops at the check, with no call to the manager and nothing spoken.
void LoggingSettingsPane::minimumLevelChosen(int index) {
    const std::optional<LogLevel> level = logLevelFromValue(m_levelPicker->itemData(index).toLongLong());
    if (!level || *level == m_minimumLogLevel) return;
    // The copy is changed before the manager is called, so it already holds the new level while
    // the setter runs.
    m_minimumLogLevel = *level;
    m_levelCaption->setText(currentLevelText(*level));
    m_levelPicker->setAccessibleDescription(
        QStringLiteral("Set the minimum logging level for the application. Current level is ") +
        logLevelDisplayName(*level) + QStringLiteral("."));
    LogManager::shared().setMinimumLogLevel(*level);
    Announcer::shared().announce(QStringLiteral("Minimum log level set to ") + logLevelDisplayName(*level));
}

// Works like minimumLevelChosen() but for the file's own threshold; the two levels are independent
// of each other. This picker has no accessible description that names the level, so only the
// caption needs updating.
void LoggingSettingsPane::fileLevelChosen(int index) {
    const std::optional<LogLevel> level = logLevelFromValue(m_fileLevelPicker->itemData(index).toLongLong());
    if (!level || *level == m_fileLogLevel) return;
    m_fileLogLevel = *level;
    m_fileLevelCaption->setText(currentLevelText(*level));
    LogManager::shared().setFileLogLevel(*level);
    Announcer::shared().announce(QStringLiteral("File log level set to ") + logLevelDisplayName(*level));
}

// Switching file logging off leaves m_fileLogLevel and its picker untouched, so switching it on
// again shows the level chosen before.
void LoggingSettingsPane::fileLoggingSwitched(bool on) {
    if (on == m_isFileLoggingEnabled) return;
    m_isFileLoggingEnabled = on;
    // The manager stores the switch under its own key and tells its observers.
    LogManager::shared().setFileLoggingEnabled(on);
    // Reads m_isFileLoggingEnabled, so it has to follow the assignment above.
    updateFileCards();
    Announcer::shared().announce(QStringLiteral("File logging ") +
                                 (on ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}

// Layouts skip hidden widgets, so the two cards leave no gap while file logging is off. The card
// with the switch itself is not touched, as it is the way to bring them back.
void LoggingSettingsPane::updateFileCards() {
    m_fileLevelCard->setVisible(m_isFileLoggingEnabled);
    m_logFileCard->setVisible(m_isFileLoggingEnabled);
}

// The path is asked for again on each click instead of being kept from when the card was built.
// For a file "/a/logs/app.log" the folder is "/a/logs": if it is missing it is created, and since
// the file does not exist yet, the folder itself is revealed.
void LoggingSettingsPane::revealLogFile() {
    const std::optional<QString> file = FileLogger::fileURL();
    if (!file) return;
    // Early in a run, or with file logging off, the logger may not have made
    // its folder yet: it is made here, where the logger will write, and shown.
    const QString folder = QFileInfo(*file).absolutePath();
    // mkpath also creates missing parent folders. It fails, for example, when a plain file already
    // has the folder's name, and then the user gets the message box instead of a file manager
    // window.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        warning(QStringLiteral("Could not create the log folder %1").arg(folder));
        auto* box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("The log folder could not be created"),
                            QStringLiteral("Brevant could not create the folder for its log file:\n%1").arg(folder),
                            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("logFolderProblem"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once and does not wait for an answer, so the box must live on the heap
        // and delete itself when closed.
        box->open();
        return;
    }
    // The file may not exist yet; its folder is the next best place to show.
    Workspace::shared().revealInFileManager(QFileInfo::exists(*file) ? *file : folder);
}

// The viewer deletes itself on close, and the QPointer then turns null by itself, so the next
// click makes a new one. While a viewer still exists it is reused, so there is at most one per
// pane. Being a child of the pane, it is also destroyed with it.
void LoggingSettingsPane::openLogViewer() {
    if (!m_viewer) {
        m_viewer = new LogViewer(this);
        m_viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_viewer->open();
}

// Null before the first opening and again once a closed viewer has been deleted. It is defined
// here because QPointer::data() casts to LogViewer, which needs the full type, and the header only
// declares it.
LogViewer* LoggingSettingsPane::logViewer() const { return m_viewer.data(); }
