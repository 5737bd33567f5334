#pragma once

#include "core/plaintext/ExportFormat.h"
#include "core/plaintext/ExportScope.h"
#include "core/model/WorkItem.h"
#include "platform/NotificationCenter.h"

#include <QDialog>
#include <QMessageBox>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <optional>

class BoardState;
class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
class SlicedTextFill;

// The export sheet: the user picks which tasks (a scope) and how they are
// laid out (a format), sees the exact text in a read-only preview and copies
// it to the clipboard. Every presentation starts on the default choices.
class TaskExportView : public QDialog {
    Q_OBJECT
public:
    explicit TaskExportView(BoardState& board, QWidget* parent = nullptr);
    ~TaskExportView() override;

    // The scopes offered now: plain text only while that source is on,
    // selected tasks only while any is selected.
    QList<ExportScope> availableScopes() const;
    ExportScope exportScope() const { return m_scope; }
    ExportFormat exportFormat() const { return m_format; }
    std::optional<QUuid> selectedColumnId() const { return m_columnId; }
    std::optional<QUuid> selectedSwimLaneId() const { return m_laneId; }
    QString exportText() const { return m_text; }

    void setExportScope(ExportScope scope);
    void setExportFormat(ExportFormat format);
    void generateExportPreview();
    // Puts the preview text on the clipboard; whether the clipboard took it.
    bool copyToClipboard();

    QToolButton* scopeButton(ExportScope scope) const;
    QToolButton* formatButton(ExportFormat format) const;
    QComboBox* columnPicker() const { return m_columnPicker; }
    QComboBox* swimLanePicker() const { return m_lanePicker; }
    QPlainTextEdit* preview() const { return m_preview; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* copyButton() const { return m_copy; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* errorLabel() const { return m_error; }
    // The "Copied to Clipboard" alert while it is shown.
    QMessageBox* confirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The sheet's rows, built once by the constructor, top to bottom.
    QWidget* buildScopeRow();
    // A caption and a combo box on one row; the box goes to *picker.
    QWidget* pickerSection(const QString& caption, const QString& accessibleName, QComboBox** picker);
    QWidget* buildFormatRow();
    // The "Preview:" row with Refresh, the preview text and the error line.
    void buildPreview(QVBoxLayout* layout);
    QHBoxLayout* buildButtons();
    QList<WorkItemPtr> getTasksForExport();
    void rebuildScopeButtons();
    void syncPickers();
    void onSourceAvailabilityChanged();
    static bool isPlainTextEnabled();

    BoardState& m_board;
    ExportScope m_scope = ExportScope::plainTextTasks;
    ExportFormat m_format = ExportFormat::plainCheckbox;
    std::optional<QUuid> m_columnId;
    std::optional<QUuid> m_laneId;
    QString m_text;
    bool m_appeared = false;

    QWidget* m_scopeRow;
    QButtonGroup* m_scopeGroup;
    QHash<int, QToolButton*> m_scopeButtons;
    QButtonGroup* m_formatGroup;
    QHash<int, QToolButton*> m_formatButtons;
    QWidget* m_columnSection;
    QComboBox* m_columnPicker;
    QWidget* m_laneSection;
    QComboBox* m_lanePicker;
    QPlainTextEdit* m_preview;
    SlicedTextFill* m_previewFill;
    QPushButton* m_refresh;
    QPushButton* m_cancel;
    QPushButton* m_copy;
    QToolButton* m_close = nullptr;
    QLabel* m_error;
    QPointer<QMessageBox> m_confirmation;
    NotificationCenter::Token m_sourceToken = 0;
};
