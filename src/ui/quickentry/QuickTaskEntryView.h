#pragma once

#include "core/quickentry/NaturalLanguageParser.h"
#include "core/quickentry/ParsedTask.h"
#include "core/services/Loggable.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class BoundedPaste;
class GrowingTextEdit;
class QLabel;
class QPushButton;
#include "ui/quickentry/TaskConfirmationView.h"

// The quick-add sheet: one line of natural language ("Call the dentist
// tomorrow #health [Errands]") and Continue, which reads it and opens the
// confirmation form over the sheet. The sheet closes once the form has
// created the task; closing the form without one leaves the text as typed.
class QuickTaskEntryView : public QDialog, public Loggable<QuickTaskEntryView> {
    Q_OBJECT
public:
    explicit QuickTaskEntryView(QWidget* parent = nullptr);
    ~QuickTaskEntryView() override;

    GrowingTextEdit* inputField() const { return m_input; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* continueButton() const { return m_continue; }
    TaskConfirmationView* confirmationView() const { return m_confirmation; }
    const std::optional<ParsedTask>& parsedTask() const { return m_parsedTask; }
    bool isShowingConfirmation() const;

    void parseAndContinue();

    static constexpr int baseHeight = 150;
    // A task is one line: a longer paste is refused before it reaches the field.
    static constexpr qsizetype maxInputLength = 10000;
    static QString tooLongMessage();
    // Why the last paste was refused; hidden while there is nothing to say.
    QLabel* messageLabel() const { return m_message; }
    BoundedPaste* boundedPaste() const { return m_paste; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString trimmedInput() const;
    void showMessage(const QString& text);
    void fitHeight();

    NaturalLanguageParser m_parser;
    GrowingTextEdit* m_input;
    QLabel* m_message;
    BoundedPaste* m_paste;
    QPushButton* m_cancel;
    QPushButton* m_continue;
    std::optional<ParsedTask> m_parsedTask;
    QPointer<TaskConfirmationView> m_confirmation;
    bool m_appeared = false;
    int m_baseFieldHeight = 0;
};
