#pragma once

#include <QImage>
#include <QWidget>

class BoardState;
class PanelLook;
class QLabel;
class QLineEdit;
class QToolButton;

// The floating search panel of the board: a field bound to the board's
// search query, a clear and a close button, and a summary of the result.
// Escape clears a typed query first and closes the panel when the query is
// empty; closing keeps the query. The board shows it while the board's
// search is visible.
class BoardSearchOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BoardSearchOverlay(BoardState& board, QWidget* parent = nullptr);

    // "All tasks (n)", "No matches", "1 match", "n matches".
    QString resultSummary() const;
    static QString resultSummary(int tokenCount, int matches);

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* summaryLabel() const { return m_summary; }

    // Takes the keyboard focus and announces "Board search ready".
    void activate();
    // As a panel built anew: the field holds the query, with no undo
    // history, and nothing is pressed or hovered.
    void startAfresh();
    void clearQuery();
    void close();
    // Its fade: 0 gone, 1 as it is. Between, it draws a picture of itself
    // kept from the fade's first frame (taken again when what it shows
    // changes) at that opacity, with its shadow.
    void setFade(double opacity);
    // Draws itself at rest over `background`, what lies behind it where it
    // rests, and shows that picture while fully faded in, until showLive()
    // or a change of what it shows.
    void keepPictureAtRest(QImage background);
    void showLive();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    // The symbols in the palette's colours, again when the palette changes.
    void paintSymbols();
    // What it shows changed: a picture of it kept for its fade is old.
    void contentChanged();

    BoardState& m_board;
    QWidget* m_fieldRow;
    QLabel* m_glass;
    QLineEdit* m_field;
    QToolButton* m_clear;
    QToolButton* m_close;
    QLabel* m_summary;
    PanelLook* m_look = nullptr;
};
