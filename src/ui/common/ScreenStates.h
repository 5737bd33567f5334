#pragma once

#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The shape the Analyze and Optimize screens share: a scrolling page with a
// header over one state view at a time (loading, error, empty or the loaded
// sections), the builders of those views, and the screen's background work,
// which starts on the next turn of the event loop and is dropped with the
// screen if it is closed before the work ends.
class ScreenStates {
public:
    // Fills `screen` with a scroll area "<name>ScrollArea" holding the page
    // "<name>Page"; the header goes into column() first.
    ScreenStates(QWidget* screen, const QString& name);

    QWidget* page() const { return m_page; }
    QVBoxLayout* column() const { return m_column; }
    // Puts the state views under the header, all hidden, and ends the page.
    void addStates(const QList<QWidget*>& views);
    // The loaded state's column of cards, `gap` apart, reaching into the
    // page's margins by the cards' shadow room so the shadows are not cut.
    QWidget* sections(const QString& name, int gap) const;
    // Shows `current` and hides the other state views.
    void show(const QWidget* current);
    // Runs `work` on the next turn, unless the screen has gone by then; work
    // that finishes later must bind its result to the screen as well.
    void startWork(std::function<void()> work);

    // A screen's header: its title over its subtitle, in a column the screen
    // adds its controls to.
    static QWidget* header(QWidget* parent, const QString& name, const QString& title, const QString& subtitle);
    // A spinner over a line of text, read as one element named `accessibleName`.
    static QWidget* loadingView(QWidget* parent, const QString& name, const QString& text,
                                const QString& accessibleName, const QString& accessibleValue);
    // A symbol, a title, a text and the button `makeButton` makes in the
    // view; `readableWidth` keeps the text to a readable line length.
    static QWidget* emptyView(QWidget* parent, const QString& name, const QString& symbol, const QString& title,
                              const QString& text, const std::function<QPushButton*(QWidget* view)>& makeButton,
                              bool readableWidth);
    // A column for the state views: items centred one under the other.
    static QVBoxLayout* centredColumn(QWidget* widget, int spacing);
    static void endColumn(QVBoxLayout* column);
    // A wrapped text kept to a readable line length.
    static void addWrappedText(QVBoxLayout* column, QLabel* text);

private:
    QWidget* m_screen;
    QScrollArea* m_scroll;
    QWidget* m_page;
    QVBoxLayout* m_column;
    QList<QWidget*> m_states;
};
