#pragma once

#include "core/services/Loggable.h"

#include <QPointer>
#include <QScrollArea>

class LogViewer;
class QComboBox;
class QLabel;
class QPushButton;
class SettingCard;
class ToggleCard;

// The "Logging" settings pane: the minimum level of the system log, the
// file-logging switch and the file's level, the log file's folder and viewer,
// and a description of each level. The controls edit copies taken from the
// shared LogManager when the pane is made; each change goes to the manager at
// once and is spoken to screen-reader users.
class LoggingSettingsPane : public QScrollArea, public Loggable<LoggingSettingsPane> {
    Q_OBJECT
public:
    explicit LoggingSettingsPane(QWidget* parent = nullptr);

    // "Critical Errors" ... "Debug (All)" with the level's emoji, and its description.
    static QString rowTitle(LogLevel level);
    static QString levelDescription(LogLevel level);

    QComboBox* levelPicker() const { return m_levelPicker; }
    QComboBox* fileLevelPicker() const { return m_fileLevelPicker; }
    ToggleCard* fileLoggingCard() const { return m_fileLoggingCard; }
    SettingCard* fileLevelCard() const { return m_fileLevelCard; }
    SettingCard* logFileCard() const { return m_logFileCard; }
    QPushButton* showInFileManagerButton() const { return m_showInFileManager; }
    QPushButton* openLogViewerButton() const { return m_openViewer; }
    QLabel* versionLabel() const { return m_version; }
    LogViewer* logViewer() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The pane's sections, built once by the constructor.
    QWidget* globalSection(QWidget* page);
    QWidget* fileLoggingSection(QWidget* page);
    void buildLogFileCard(QWidget* page);
    QWidget* aboutLevelsSection(QWidget* page);
    void minimumLevelChosen(int index);
    void fileLevelChosen(int index);
    void fileLoggingSwitched(bool on);
    void revealLogFile();
    void openLogViewer();
    void updateFileCards();

    LogLevel m_minimumLogLevel;
    bool m_isFileLoggingEnabled;
    LogLevel m_fileLogLevel;

    QComboBox* m_levelPicker = nullptr;
    QLabel* m_levelCaption = nullptr;
    QComboBox* m_fileLevelPicker = nullptr;
    QLabel* m_fileLevelCaption = nullptr;
    ToggleCard* m_fileLoggingCard = nullptr;
    SettingCard* m_fileLevelCard = nullptr;
    SettingCard* m_logFileCard = nullptr;
    QPushButton* m_showInFileManager = nullptr;
    QPushButton* m_openViewer = nullptr;
    QLabel* m_version = nullptr;
    QPointer<LogViewer> m_viewer;
};
