#pragma once

#include "ui/common/PaletteLabel.h"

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
// screen if it is closed before the work ends. The builders of a state's
// page serve every screen and sheet that shows loading, a failure or
// nothing to show: the window's board, the folder sheets.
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

    // The page of one state: `parts` one under the other, `spacing` apart,
    // centred between two equal stretches (see addPart()).
    static QWidget* statePage(QWidget* parent, const QString& name, int spacing, const QList<QWidget*>& parts);
    // The same column built part by part: centredColumn(), then addPart(),
    // addWrappedText() or a layout of the page's own, then endColumn().
    static QVBoxLayout* centredColumn(QWidget* widget, int spacing);
    // A label that wraps spans the column, its lines centred; any other part
    // keeps its own width, centred.
    static void addPart(QVBoxLayout* column, QWidget* part);
    static void endColumn(QVBoxLayout* column);
    // A wrapped text kept to a readable line length.
    static void addWrappedText(QVBoxLayout* column, QLabel* text);
    // A state's symbol, `size` square, in the palette's secondary text
    // colour unless `tone` says otherwise; drawn again when the palette changes.
    static QLabel* symbol(const QString& name, int size, QWidget* parent, PaletteLabel::Tone tone = {});

private:
    QWidget* m_screen;
    QScrollArea* m_scroll;
    QWidget* m_page;
    QVBoxLayout* m_column;
    QList<QWidget*> m_states;
};
