#pragma once

#include "ui/card/CardPart.h"

#include <QObject>
#include <QPointer>

#include <memory>

class BoardCellView;
class CardInteraction;
class CardPartFocusController;
class KanbanBoard;
class QKeyEvent;
class WorkItem;

// What a user does to the cards of the board beyond selecting and moving
// them: each cell's list gets the pointer handling of its cards (hover
// popovers, the inline rename, chip links, the block-reason panel), and the
// board's keys reach the focused card: Tab and Shift-Tab walk the parts of
// the selected focus card, Return acts on the focused part (the name starts
// its rename, the blocked row opens the block-reason panel) and F2 renames
// the focused card.
class BoardCardInput : public QObject {
    Q_OBJECT
public:
    explicit BoardCardInput(KanbanBoard& board);
    ~BoardCardInput() override;

    // Gives a cell's list its cards' interaction and the board's card keys.
    void attach(BoardCellView* view);
    CardPartFocusController& partFocus() const { return *m_focus; }
    // The interaction of a list this object attached; none for another.
    static CardInteraction* interactionOf(const BoardCellView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key was taken.
    bool handleKey(QKeyEvent* key, bool dryRun);
    // The board's focus card and whether it is selected.
    std::shared_ptr<WorkItem> focusCard(bool* selected) const;
    // The list that shows `taskId`'s card, and its row.
    BoardCellView* listShowing(const QString& taskId, int* row) const;

    KanbanBoard& m_board;
    CardPartFocusController* m_focus;
};
