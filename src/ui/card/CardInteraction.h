#pragma once

#include "platform/Scheduler.h"
#include "ui/card/CardPart.h"
#include "core/board/BoardState.h"
#include "ui/card/CardRename.h"
#include "ui/card/TaskCardDelegate.h"

#include <QAbstractItemView>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

#include <optional>

class BoardState;
class CardPopover;
class EditableTaskName;
class QAbstractItemView;
class TaskCardDelegate;
class WorkItem;

// What the pointer does on the painted cards of one item view, by the parts
// of the card layout: hovering the note or status icon opens its popover
// after the hover delay (leaving the part first cancels it; leaving closes
// it); a click (released without a drag) on the note icon opens the note at
// once, on the source dot toggles its popover, on a chip of an OmniFocus task
// opens its project or tag, and on the blocked symbol or row asks for the
// block reason; a double click on the name opens the inline rename editor
// over the name. Every press also reaches the view as usual (selection,
// drag), so a card can be dragged from any of its parts.
//
// The view keeps its own mouse handling; this object watches its viewport.
class CardInteraction : public QObject {
    Q_OBJECT
public:
    // The hover delay of the note and status icons, in milliseconds.
    static constexpr qint64 hoverDelayMs = 1200;
    // The hover delay of the source dot.
    static constexpr qint64 sourceHoverDelayMs = 500;

    // `board` receives renames; without one a committed name is only
    // signalled (renameRequested).
    CardInteraction(QAbstractItemView* view, TaskCardDelegate* delegate, BoardState* board = nullptr);
    ~CardInteraction() override;

    QAbstractItemView* view() const { return m_view; }

    // The part of the card at `viewportPos`, and its row.
    struct Hit {
        QModelIndex index;
        std::optional<CardPart> part;
    };
    Hit hitTest(const QPoint& viewportPos) const;
    // A part's rectangle in viewport coordinates; empty when the row's card
    // does not show the part.
    QRect partRect(const QModelIndex& index, CardPart part) const;

    // Opens the inline rename editor over the row's name; answers it.
    EditableTaskName* startRename(const QModelIndex& index);
    EditableTaskName* renameEditor() const;
    // Return on the focused part of a row's card: the name starts its rename,
    // the blocked row asks for the block-reason panel; answers whether the
    // key was taken (other parts leave it to the board).
    bool activatePart(const QModelIndex& index, CardPart part);

    // With it on, a request for the block reason (click on the blocked symbol
    // or row, Return on the blocked part) opens the block-reason panel at
    // the part, giving focus back to the view when it closes. Off by default:
    // the request is only signalled.
    void setOpensBlockReasonPanel(bool on) { m_opensBlockPanel = on; }

    // Opens a part's popover (note or status icon, source dot) now, as a click would.
    CardPopover* openPopover(const QModelIndex& index, CardPart part, bool byHover = false);

signals:
    // A click on the blocked symbol or the blocked row: the block-reason
    // panel is to open at `anchor` (global coordinates).
    void blockReasonRequested(const QString& taskId, const QRect& anchor);
    // A name committed in the editor without a board to rename through.
    void renameRequested(const QString& taskId, const QString& newName);
    // A rename through the board ended.
    void renameFinished(const QString& taskId, SourceWrite::Outcome outcome);
    // A chip opened its link.
    void linkOpened(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHover(const QPoint& viewportPos, bool inside);
    void setHover(const QModelIndex& index, std::optional<CardPart> part);
    // Whether a click on the part opens something for the task.
    static bool opensOnClick(const WorkItem& task, CardPart part);
    // Notes the part a press landed on, if a click there opens something.
    void handlePress(const QPoint& viewportPos);
    // A release without a drag on the part pressed opens what it offers.
    void handleRelease(const QPoint& viewportPos);
    // Stops a pending hover delay and closes what hovering opened.
    void cancelHover();
    // The parts that show the pointing hand: the blocked symbol and row, and
    // chips that are links.
    bool isClickable(const QModelIndex& index, CardPart part) const;
    void repaintRow(const QModelIndex& index);
    void endRename();
    void placeEditor();
    // The rename ended with the keyboard in its field: it goes to the card.
    void returnKeyboardToCard();

    QPointer<QAbstractItemView> m_view;
    QPointer<QWidget> m_viewport;
    QPointer<TaskCardDelegate> m_delegate;
    QPointer<BoardState> m_board;
    QPersistentModelIndex m_hoverIndex;
    std::optional<CardPart> m_hoverPart;
    Scheduler::TaskId m_hoverTimer = 0;
    QPointer<CardPopover> m_hoverPopover;
    QPointer<EditableTaskName> m_editor;
    // The same editor and its field, kept untyped for the event filter,
    // which must not treat a half-destroyed editor as one.
    QPointer<QWidget> m_editorWidget;
    QPointer<QWidget> m_editorField;
    QPersistentModelIndex m_editorIndex;
    bool m_opensBlockPanel = false;
    // The part a press landed on, until its release or a drag.
    QPersistentModelIndex m_pressIndex;
    std::optional<CardPart> m_pressPart;
    QPoint m_pressPos;
};
