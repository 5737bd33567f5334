#pragma once

#include "core/plaintext/ParsedPlainTextTask.h"
#include "core/services/Loggable.h"
#include "platform/ClipboardRead.h"

#include <QDialog>
#include <QMessageBox>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <optional>

class BoardState;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The import sheet: a pasted or typed markdown checkbox list, a preview of
// what each line becomes, a target column and lane, and the import, which
// stores each task and then places the stored ones on the board.
class TaskImportView : public QDialog, public Loggable<TaskImportView> {
    Q_OBJECT
public:
    // More text than this is refused before it is read: the list keeps at
    // most 25 tasks, and a huge paste would only make huge task names.
    static constexpr int maxInputLength = 100000;

    explicit TaskImportView(BoardState& board, QWidget* parent = nullptr);

    bool isPreviewMode() const;
    const QList<ParsedPlainTextTask>& parsedTasks() const { return m_parsedTasks; }
    bool showLimitWarning() const { return m_droppedCount > 0; }
    std::optional<QUuid> selectedColumnId() const;
    std::optional<QUuid> selectedSwimLaneId() const;
    bool isImporting() const { return m_importing; }
    int importedCount() const { return m_importedCount; }
    int failedCount() const { return m_failedCount; }

    // Reads the editor's text and shows the preview; refuses text that is
    // too long or not readable, with a message on the input page.
    void parseInput();
    // Replaces the editor's text with the clipboard's and previews it, once
    // the clipboard's text has arrived.
    void pasteFromClipboard();
    // Whether the clipboard's text is on its way (the sheet stays usable).
    bool isReadingClipboard() const { return m_reading; }
    // Stores and places the previewed tasks; runs once per sheet.
    void importTasks();

    QPlainTextEdit* inputEditor() const { return m_input; }
    QPushButton* pasteButton() const { return m_paste; }
    // "Reading the clipboard…" beside Paste while the text is on its way.
    QLabel* readingStatus() const { return m_readingStatus; }
    QPushButton* previewButton() const { return m_previewButton; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* inputCancelButton() const { return m_inputCancel; }
    QPushButton* previewCancelButton() const { return m_previewCancel; }
    QToolButton* closeButton() const { return m_close; }
    QComboBox* columnPicker() const { return m_columnPicker; }
    QComboBox* swimLanePicker() const { return m_lanePicker; }
    QListWidget* taskList() const { return m_list; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* figuresLabel() const { return m_figures; }
    QLabel* limitNote() const { return m_limitNote; }
    QLabel* inputMessage() const { return m_inputMessage; }
    QLabel* previewMessage() const { return m_previewMessage; }
    // The "Tasks Imported" alert while it is shown.
    QMessageBox* confirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The sheet's two pages and their parts, built once by the constructor.
    QWidget* buildInputPage();
    QHBoxLayout* buildInputButtons(QWidget* page);
    QWidget* buildPreviewPage();
    QFrame* buildPreviewPanel(QWidget* page);
    QHBoxLayout* buildPreviewButtons(QWidget* page);
    void connectControls();
    // Why a text cannot be read as a task list; empty when it can.
    static QString unreadableReason(const QString& text);
    // The message for a text over the limit; without its length when the
    // read stopped at the limit.
    static QString tooLongReason(std::optional<qsizetype> length);
    void readClipboard(bool opening);
    void onClipboardRead(const ClipboardRead& read, bool opening);
    void showInputMessage(const QString& text);
    void syncPasteButton();
    void syncPasteButtonTo(const std::optional<QString>& text);
    void paste(const QString& text);
    void syncPreviewButton();
    void fillPreview();
    void fillPickers();
    void onCtrlReturn();

    BoardState& m_board;
    QList<ParsedPlainTextTask> m_parsedTasks;
    int m_droppedCount = 0;
    bool m_anyListLine = false;
    bool m_importing = false;
    int m_importedCount = 0;
    int m_failedCount = 0;
    bool m_appeared = false;
    bool m_reading = false;

    QToolButton* m_close = nullptr;
    QStackedWidget* m_pages;
    QPlainTextEdit* m_input;
    QLabel* m_inputMessage;
    QPushButton* m_paste;
    QLabel* m_readingStatus;
    QPushButton* m_inputCancel;
    QPushButton* m_previewButton;
    QLabel* m_summary;
    QLabel* m_figures;
    QLabel* m_limitNote;
    QListWidget* m_list;
    QComboBox* m_columnPicker;
    QComboBox* m_lanePicker;
    QLabel* m_previewMessage;
    QPushButton* m_back;
    QPushButton* m_previewCancel;
    QPushButton* m_import;
    QPointer<QMessageBox> m_confirmation;
};
