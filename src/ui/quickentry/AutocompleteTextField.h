#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class BusySpinner;
class QFrame;
class QLineEdit;
class QListView;
class QStringListModel;

// A text field with a drop-down list of suggestions below it. The list opens
// while the field has focus and something matches: the first eight
// suggestions for an empty field, else up to five that contain the typed text
// (letter case ignored), with the match emphasised. Suggestions only help:
// any text is kept.
//
// Keyboard: Down and Up move through the rows, Return takes the current row
// (or, with none, keeps the typed text), and either way the field gives up
// the focus and the list closes; Escape closes the list. A click on a row
// takes it too.
class AutocompleteTextField : public QWidget {
    Q_OBJECT
public:
    explicit AutocompleteTextField(const QString& placeholder, QWidget* parent = nullptr);
    ~AutocompleteTextField() override;

    QString text() const;
    // The owner writing the text: the list follows as it does for typing.
    void setText(const QString& text);
    // Used at once by the filter; opens or closes the list only at the next
    // text or focus change.
    void setSuggestions(const QStringList& suggestions);
    QStringList suggestions() const { return m_suggestions; }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    QStringList filteredSuggestions() const;
    bool isShowingSuggestions() const;
    // The keyboard's row in the list, -1 for none.
    int currentRow() const;
    void dismissSuggestions();
    void chooseSuggestion(const QString& suggestion);

    QLineEdit* lineEdit() const { return m_edit; }
    QListView* suggestionList() const { return m_list; }
    QFrame* suggestionPanel() const { return m_panel; }
    BusySpinner* spinner() const { return m_spinner; }

    static constexpr int maximumPanelHeight = 160;

signals:
    // Typed, pasted or chosen by the user.
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged();
    void updatePanel();
    void showPanel(bool show);
    void placePanel();
    void moveCurrentRow(int step);

    QLineEdit* m_edit;
    BusySpinner* m_spinner;
    QFrame* m_panel;
    QListView* m_list;
    QStringListModel* m_model;
    QStringList m_suggestions;
    bool m_loading = false;
    QPointer<QWidget> m_watchedWindow;
};
