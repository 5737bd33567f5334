#pragma once

#include "core/quickentry/ParsedTask.h"

#include <QDialog>

class AutocompleteTextField;
class DateFieldColumn;
class ErrorBox;
class FormCard;
class GrowingTextEdit;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class ReminderListsWatcher;
class TaskConfirmationState;

// The "Create Task" form shown over the quick-add sheet: what the line said,
// for editing, in three cards (details with the source picker, scheduling,
// organization with project and tag suggestions of the chosen source), an
// error box, and Cancel (Ctrl+Esc, Escape) and Create Task (Ctrl+Return).
// Closes itself and emits taskCreated() once the task exists.

class TaskConfirmationView : public QDialog {
    Q_OBJECT
public:
    explicit TaskConfirmationView(const ParsedTask& parsedTask, QWidget* parent = nullptr);
    ~TaskConfirmationView() override;

    TaskConfirmationState& state() const { return *m_state; }
    GrowingTextEdit* nameField() const { return m_name; }
    QComboBox* taskManagerPicker() const { return m_picker; }
    DateFieldColumn* dueDateColumn() const { return m_due; }
    DateFieldColumn* deferDateColumn() const { return m_defer; }
    AutocompleteTextField* projectField() const { return m_project; }
    AutocompleteTextField* tagField() const { return m_tag; }
    ErrorBox* errorBox() const { return m_error; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* createButton() const { return m_create; }
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    void taskCreated();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The form's cards and button row, built once by the constructor.
    FormCard* buildDetailsCard(QWidget* content);
    FormCard* buildSchedulingCard(QWidget* content);
    FormCard* buildOrganizationCard(QWidget* content);
    QHBoxLayout* buildButtonRow();
    void connectFields();
    void connectState();
    void rebuildPicker();
    void syncFields();
    void syncMetadata();
    // Where "Default" sends the task, under the picker and as its description.
    void syncCaption();
    void syncCreateButton();
    void syncError();

    TaskConfirmationState* m_state;
    QScrollArea* m_scroll;
    GrowingTextEdit* m_name;
    QComboBox* m_picker;
    QLabel* m_defaultCaption;
    DateFieldColumn* m_due;
    DateFieldColumn* m_defer;
    AutocompleteTextField* m_project;
    AutocompleteTextField* m_tag;
    ErrorBox* m_error;
    QPushButton* m_cancel;
    QPushButton* m_create;
    ReminderListsWatcher* m_listsWatcher = nullptr;
    bool m_appeared = false;
};
