#pragma once

#include <QWidget>

#include <functional>

class BoardState;
class MotionCurve;
class MotionValue;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The thin bars above the lanes that say the board shows less than
// everything, each with the way back: the tag filter bar (a filter is on;
// chips of the selected tags), the board search bar (a search is in force)
// and the focus-mode bar (one lane is isolated). Each shows only while its
// condition holds, top to bottom in that order.
class BoardStatusBars : public QWidget {
    Q_OBJECT
public:
    explicit BoardStatusBars(BoardState& board, QWidget* parent = nullptr);

    QFrame* filterBar() const { return m_filterBar; }
    QFrame* searchBar() const { return m_searchBar; }
    QFrame* focusBar() const { return m_focusBar; }
    // The chips' tag names, left to right.
    QStringList chipNames() const;
    // Removes one tag from the filter as its chip's button does.
    void removeChip(const QString& tagID);
    QPushButton* filterClearButton() const { return m_filterClear; }
    QLabel* searchStatusLabel() const { return m_searchStatus; }
    QPushButton* searchClearButton() const { return m_searchClear; }
    QPushButton* searchHideButton() const { return m_searchHide; }
    QLabel* focusTitleLabel() const { return m_focusTitle; }
    QPushButton* exitFocusButton() const { return m_exitFocus; }

    // “query” • n match(es), or "Board search active (n tasks visible)".
    static QString searchStatusText(const QString& query, int matches);

    void refresh();
    // The filter bar and the focus-mode bar opening or closing: 0 shut, 1 open.
    MotionValue* filterMotion() const { return m_filterMotion; }
    MotionValue* focusMotion() const { return m_focusMotion; }

private:
    void rebuildChips();
    void syncFilterBar();
    void syncFocusBar();
    // The share of `bar` shown, on `curve`; it hides the bar once shut while
    // `isOn` answers false.
    MotionValue* barMotion(QFrame* bar, const MotionCurve& curve, std::function<bool()> isOn);
    void springBar(QFrame* bar, MotionValue* motion, bool on);

    BoardState& m_board;
    QFrame* m_filterBar;
    QWidget* m_chipsHost;
    QHBoxLayout* m_chipsLayout;
    QPushButton* m_filterClear;
    QFrame* m_searchBar;
    QLabel* m_searchStatus;
    QPushButton* m_searchClear;
    QPushButton* m_searchHide;
    QFrame* m_focusBar;
    QLabel* m_focusTitle;
    QPushButton* m_exitFocus;
    QStringList m_chipIds;
    MotionValue* m_filterMotion = nullptr;
    MotionValue* m_focusMotion = nullptr;
};
