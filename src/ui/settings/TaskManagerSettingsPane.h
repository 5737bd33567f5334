#pragma once

#include "core/services/Loggable.h"
#include "core/sources/TaskManagerType.h"
#include "core/sources/TaskSourceConfiguration.h"
#include "ui/settings/OmniFocusConfigurationView.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>

class QDialog;
#include <QScrollArea>

#include <functional>

class BoardState;
class BusySpinner;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TaskSourceCard;

// The "Task Managers" settings pane: which task sources feed the board (with
// their connection state and the OmniFocus import filter), the reset of one
// source's saved board positions, the default source of quick entry and the
// removal of all plain-text tasks. The source flags are saved through
// TaskManagerFactory; the reset and removal act on the given board.
class TaskManagerSettingsPane : public QScrollArea, public Loggable<TaskManagerSettingsPane> {
    Q_OBJECT
public:
    // The connection probes are given up after this long.
    static constexpr qint64 probeTimeoutMs = 5000;

    explicit TaskManagerSettingsPane(BoardState* board, QWidget* parent = nullptr);

    TaskSourceConfiguration workingConfiguration() const { return m_configuration; }
    bool omniFocusConnected() const { return m_omniFocusConnected; }
    bool remindersConnected() const { return m_remindersConnected; }

    TaskSourceCard* sourceCard(TaskManagerType type) const { return m_sourceCards.value(type); }
    QLabel* enabledBadge() const { return m_enabledBadge; }
    QLabel* noSourceWarning() const { return m_noSourceWarning; }
    // The reset card's button of a source ("omnifocus", "reminders", "plaintext"); none while the source is off.
    QPushButton* resetButton(const QString& source) const;
    QStringList resetCardSources() const;
    bool isResetting() const { return m_isResetting; }
    QString resetSourceToConfirm() const { return m_resetSourceToConfirm; }
    QComboBox* defaultSourcePicker() const { return m_picker; }
    QLabel* quickEntryNote() const { return m_quickEntryNote; }
    QLabel* quickEntryWarning() const { return m_quickEntryWarning; }
    QWidget* managementSection() const { return m_managementSection; }
    QPushButton* removeAllButton() const { return m_removeAll; }
    // The open alert (confirmation or result), if any.
    QMessageBox* currentAlert() const { return m_alert; }
    OmniFocusConfigurationView* importFilterSheet() const { return m_importFilter; }
    // The window of the permissions help, while it is open.
    QDialog* permissionsHelpWindow() const { return m_permissionsHelp; }

    // The source's display name for a reset identifier ("Unknown" for any other text).
    static QString resetSourceDisplayName(const QString& source);
    // The accessible value of the picker and the name in the note.
    QString storedDefaultName(const QString& fallback) const;

    // Re-reads the stored flags and asks both sources for their connection state.
    void refreshConfiguration();
    // Makes the import filter sheet (tests hand in one over their own folder list).
    using SheetFactory = std::function<OmniFocusConfigurationView*(QWidget* parent)>;
    void setImportFilterFactory(SheetFactory factory) { m_importFilterFactory = std::move(factory); }

signals:
    void connectionStateChanged();
    void resetFinished();
    void removalFinished(bool removed);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildSourcesSection(QWidget* page);
    QWidget* buildResetSection(QWidget* page);
    QWidget* buildQuickEntrySection(QWidget* page);
    QWidget* buildManagementSection(QWidget* page);
    QWidget* sectionHeader(const QString& title, QLabel** badge, QWidget* parent);
    QLabel* warningMessage(const QString& text, QWidget* parent);
    QWidget* infoNote(const QString& text, QLabel** textLabel, QWidget* parent);
    QWidget* container(const QString& label, const QString& hint, QWidget* parent);

    void setFlag(TaskManagerType type, bool on);
    void updateConfiguration();
    void refreshSourceViews();
    void startProbe(TaskManagerType type);
    void setConnected(TaskManagerType type, bool connected);
    void openImportFilter();
    void openPermissionsHelp();

    void confirmReset(const QString& source);
    void performPositionReset();
    void refreshResetButtons();
    void showAlert(QMessageBox* box);
    void refreshQuickEntry();
    void confirmRemoval();
    void performRemoval();

    QPointer<BoardState> m_board;
    TaskSourceConfiguration m_configuration;
    bool m_omniFocusConnected = false;
    bool m_remindersConnected = false;
    quint64 m_probeGeneration = 0;
    QHash<TaskManagerType, Scheduler::TaskId> m_probeTimeouts;

    QHash<TaskManagerType, TaskSourceCard*> m_sourceCards;
    QLabel* m_enabledBadge = nullptr;
    QLabel* m_noSourceWarning = nullptr;
    QPointer<OmniFocusConfigurationView> m_importFilter;
    QPointer<QDialog> m_permissionsHelp;
    SheetFactory m_importFilterFactory;

    QHash<QString, QWidget*> m_resetCards;
    QHash<QString, QPushButton*> m_resetButtons;
    QHash<QString, BusySpinner*> m_resetSpinners;
    QString m_resetSourceToConfirm;
    bool m_isResetting = false;
    QString m_resetMessage;

    QComboBox* m_picker = nullptr;
    QLabel* m_quickEntryNote = nullptr;
    QWidget* m_quickEntryNoteBox = nullptr;
    QLabel* m_quickEntryWarning = nullptr;
    bool m_fillingPicker = false;

    QWidget* m_managementSection = nullptr;
    QPushButton* m_removeAll = nullptr;
    bool m_isRemoving = false;

    QPointer<QMessageBox> m_alert;
};
