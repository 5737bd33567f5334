#pragma once

#include "core/services/Loggable.h"
#include "ui/board/BoardSearchOverlay.h"
#include "ui/board/TaskDrop.h"
#include "ui/card/CardPart.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>

class BoardCardInput;
class BoardCellView;
class BoardCellModels;
class BoardCommandHandlers;
class ColumnManagementSheet;
class BoardColumnCell;
class BoardLaneRow;
class BoardNavigator;
class BoardState;
class BoardStatusBars;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QAbstractAnimation;
class QVBoxLayout;
class SearchDimming;
class SidebarSlide;
class SwimLaneManagementView;
class TaskCardDelegate;
class TimeManager;
class WindowSearchDimming;

// The board screen of the Visualize mode: the status bars over either the
// lanes (one row per swim lane, each with its column cells of painted cards)
// or the empty-board placeholder; the search panel over a dimming layer while
// the board search is visible. It keeps the board's keyboard focus (one
// card) and lands every card drop on the board's move. All content is read
// from the board state and follows its change signals in place.
//
// Keys while the board or one of its cells has focus: the arrows (without
// modifiers) walk the cards; Escape leaves a card's part focus, then clears
// the selection and the focus. Other keys pass on to the window.
class MotionValue;

class KanbanBoard : public QWidget, public Loggable<KanbanBoard> {
    Q_OBJECT
public:
    explicit KanbanBoard(BoardState& board, QWidget* parent = nullptr);
    ~KanbanBoard() override;

    BoardState& board() const { return m_board; }
    BoardCellModels& cellModels() const { return *m_models; }
    BoardNavigator& navigator() const { return *m_navigator; }
    TaskCardDelegate* cardDelegate() const { return m_delegate; }

    std::optional<QString> focusedTaskId() const;
    // The card part that holds part focus within the focused card, if any.
    std::optional<std::pair<QString, CardPart>> partFocus() const { return m_partFocus; }
    void setPartFocus(const std::optional<std::pair<QString, CardPart>>& focus);
    // Paints the part focus that the cards' part controller holds.
    void showPartFocus(const std::optional<std::pair<QString, CardPart>>& focus);
    // Tab through the focus card's parts, Return on a part, F2, and the
    // pointer on the cards' parts.
    BoardCardInput& cardInput() const;
    // The minute clock whose ticks repaint the cards' due and age texts.
    void setTimeManager(TimeManager* timeManager);
    // The keyboard comes back to the board (a panel over it closed with the
    // keyboard in it, a load that showed its progress in its place ended):
    // it goes to the board's focused card, else to the board.
    void returnKeyboardToBoard();

    // True when some column shows a card in some lane.
    bool hasVisibleTasks() const;
    QString emptyBoardMessage() const;
    bool isShowingPlaceholder() const;

    QList<BoardLaneRow*> laneRows() const;
    BoardLaneRow* laneRow(const QUuid& laneId) const { return m_rows.value(laneId); }
    BoardColumnCell* cell(const QUuid& columnId, const QUuid& laneId) const;
    BoardStatusBars* statusBars() const { return m_bars; }
    // The search panel while it is open or leaving; none while closed.
    BoardSearchOverlay* searchOverlay() const;
    // Builds the search panel and the window's dimming out of sight, so that
    // the first opening only shows them; the panel is kept between openings.
    // The pictures the filter sidebar's move paints from are made ready too.
    void prepareSearchPanel();
    // Makes out of sight, a list per turn of the event loop, the images of
    // the flagged cards that turning the flagged filter on would bring into
    // the lists on screen, so that its first move does not make them.
    void prepareFlaggedCards();
    QWidget* dimmingLayer() const;
    // The dimming of the rest of the window around the board (its toolbar
    // and rail) while the search panel is open; none while the board is a
    // window of its own.
    QWidget* windowDimmingLayer() const;
    // The search panel's entrance or exit: 0 gone, 1 in place.
    MotionValue* searchMotion() const { return m_searchMotion; }
    bool isSearchPanelSettled() const;
    // The filter sidebar's entrance or exit: 0 gone, 1 in place.
    MotionValue* sidebarMotion() const { return m_sidebarMotion; }
    QWidget* placeholder() const { return m_placeholder; }
    QLabel* placeholderMessage() const { return m_placeholderMessage; }
    QLabel* placeholderHint() const { return m_placeholderHint; }
    QString placeholderSymbol() const;
    QScrollArea* lanesScrollArea() const { return m_lanesScroll; }
    // The filter sidebar shown left of the bars and lanes, with a divider,
    // while the board's tag sidebar is visible. The board owns it.
    void setFilterSidebar(QWidget* sidebar);
    QWidget* filterSidebar() const { return m_sidebar; }
    bool isFilterSidebarShown() const;

    // A card's context menu opened without the pointer (the Menu key,
    // Shift+F10, a screen reader's show-menu action): a card outside the
    // selection becomes the selection, as a right click on it makes it; the
    // card takes the board's focus and the keyboard, and the menu opens
    // over it. Nothing while another popup is open.
    void openCardMenu(const QString& taskId);

    // The landing of every card drop.
    void moveTask(const TaskDropPayload& payload, const QUuid& columnId, const std::optional<QUuid>& swimLaneId);
    // One arrow key: up and left step backward, down and right forward.
    void handleArrowKey(Qt::Key key);
    // Escape on the board: part focus first, then selection and focus.
    void handleEscape();
    // After a keyboard move of `taskId`: when a card list holds the keyboard,
    // the list now showing the board's focused card (or, with none, the moved
    // card) takes it with that card current, so the next key acts there and
    // a screen reader follows the card.
    void keepKeyboardWithMovedCard(const QString& taskId);

    // Draws the board again from the board state (lanes, columns, the body);
    // counts the redraws asked for.
    void refresh();
    int refreshCount() const { return m_refreshCount; }
    BoardCommandHandlers& commandHandlers() const { return *m_handlers; }

    // The "Manage Columns" sheet, window-modal over the board; one at a time.
    void showColumnManagement();
    // The menu a right click on a column header opens ("Manage Columns…").
    QMenu* columnHeaderMenu();
    ColumnManagementSheet* columnManagementSheet() const;
    // The "Manage Swimlanes" sheet, likewise; a lane header's menu offers it.
    void showSwimLaneManagement();
    QMenu* laneHeaderMenu();
    SwimLaneManagementView* swimLaneManagementSheet() const;

    // A pinch: the zoom at its start times the scale since its start; the
    // zoom is stored once, when it ends.
    void beginPinch();
    void updatePinch(double totalScale);
    void endPinch();

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The board's parts, built once by the constructor.
    QWidget* buildSidebarSlot();
    void addLanes(QWidget* body);
    void addPlaceholder(QWidget* body);
    void connectBoard();
    void syncLanes();
    void syncColumns();
    void syncZoom();
    void syncBody();
    void syncSearchOverlay();
    void buildSearchPanel();
    void syncSidebar();
    // At the start of the sidebar's move towards `opening`: the board laid
    // out once where it ends and painted from pictures while it moves.
    void beginSidebarSlide(bool opening);
    // What must stay put for the two pictures to show the same lanes: the
    // lanes' vertical layout, scroll positions and scroll bar.
    QList<int> sidebarSlideLayout() const;
    // The lanes' height grips in board coordinates, one a lane row (none
    // where it is hidden).
    QList<QRect> sidebarSlideGrips() const;
    // The strip of the lanes before their scroll bar that stays put while
    // the sidebar slides: their margin and the ends of headers and scroll
    // bars; none when no lane shows.
    QRect sidebarSlideTrailing() const;
    // The sidebar's slot and the board laid out for `share`, in this frame.
    void layOutSidebarAt(double share);
    // A frame after the end of a slide from pictures: the board is live again.
    void settleSidebarSlide();
    void placeOverlay();
    void prepareNextFlaggedList();
    void applySearchMotion(double share);
    // At the start of the panel's entrance or exit.
    void beginSearchFade(bool opening);
    bool searchFadesFromPictures() const;
    // A frame after the end of a fade from pictures: the window is live again.
    void settleSearchFade();
    void keepSearchPanelAtRest();
    void finishSearchExit();
    // Where the lanes start with no room above them, to the board's bottom,
    // across the bars' column.
    QRect lanesBand() const;
    // The room above the lanes, laid out in this frame.
    void layRoomOut(int room);
    void drawLanesScrollBarForRoom(int room);
    void cardClicked(const QString& taskId, bool extend);
    void connectCell(BoardColumnCell* cell);
    void focusedTaskChanged(const std::optional<QString>& taskId);
    bool cardListHasKeyboard() const;
    // The list showing the card takes the keyboard with the card current;
    // `tellAgain` tells the screen reader even when the list had it already.
    // Answers that list (none for a card no list shows).
    BoardCellView* giveKeyboardToCard(const QString& taskId, bool tellAgain = false);
    // Scrolls the card's list and the lanes so that the card is in view;
    // nothing for a card no list shows.
    void showCard(const QString& taskId);

    BoardState& m_board;
    BoardCellModels* m_models;
    BoardNavigator* m_navigator;
    TaskCardDelegate* m_delegate;
    QPointer<BoardCardInput> m_cardInput;
    BoardStatusBars* m_bars;
    QStackedLayout* m_bodyStack;
    QScrollArea* m_lanesScroll;
    QWidget* m_lanesHost;
    QVBoxLayout* m_lanesLayout;
    QWidget* m_placeholder;
    QLabel* m_placeholderIcon;
    QLabel* m_placeholderMessage;
    QLabel* m_placeholderHint;
    SearchDimming* m_dim;
    QWidget* m_overlayRoom;
    QPointer<WindowSearchDimming> m_windowDim;
    QWidget* m_sidebarSlot;
    QWidget* m_sidebar = nullptr;
    QPointer<BoardSearchOverlay> m_overlay;
    // The lists whose flagged cards are still to be made ahead.
    QList<QPointer<BoardCellView>> m_flaggedAhead;
    MotionValue* m_searchMotion = nullptr;
    QAbstractAnimation* m_searchTail = nullptr;
    MotionValue* m_sidebarMotion = nullptr;
    SidebarSlide* m_sidebarSlide = nullptr;
    QAbstractAnimation* m_sidebarTail = nullptr;
    QList<int> m_sidebarSlideLayout;
    QMetaObject::Connection m_sidebarFocusWatch;
    // Where the panel rests, and the room above the lanes it takes there.
    int m_overlayTop = 0;
    int m_overlayRoomHeight = 0;
    QHash<QUuid, BoardLaneRow*> m_rows;
    QList<QUuid> m_laneOrder;
    std::optional<std::pair<QString, CardPart>> m_partFocus;
    bool m_initialFocusChecked = false;
    // The focus moves by a click: the clicked card is not scrolled.
    bool m_focusByPointer = false;
    int m_refreshCount = 0;
    BoardCommandHandlers* m_handlers = nullptr;
    QPointer<ColumnManagementSheet> m_columnSheet;
    QPointer<QMenu> m_headerMenu;
    QPointer<SwimLaneManagementView> m_laneSheet;
    QPointer<QMenu> m_laneHeaderMenu;
    std::optional<double> m_pinchStartZoom;
    double m_nativePinchScale = 1.0;
};
