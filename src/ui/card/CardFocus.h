#pragma once

#include "ui/card/CardPart.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QKeyEvent;
class WorkItem;

// Part focus inside the selected card: Tab and Shift-Tab walk the parts the
// card shows in a fixed order, wrapping round, and never leave the card.
namespace CardFocus {

// The Tab order: name, note icon, status icon, blocked row, project chip, tag
// chip, due date, age badge. The recurring indicator is not in it.
const QList<CardPart>& tabOrder();
// Whether the card shows the part, as the Tab walk sees it.
bool isVisible(const WorkItem& task, CardPart part, bool showProjectInfo);
// The next (previous) visible part after (before) `from`, wrapping round; from
// nothing or a part outside the order, the first (last) visible part.
std::optional<CardPart> next(const WorkItem& task, std::optional<CardPart> from, bool showProjectInfo);
std::optional<CardPart> previous(const WorkItem& task, std::optional<CardPart> from, bool showProjectInfo);
// The spoken name of a part: the lead-time name for the age badge of a
// completed task.
QString spokenName(const WorkItem& task, CardPart part);

}  // namespace CardFocus

// The part focus of one list (or board) of cards: which card's part holds it,
// with the backup that lets Tab continue after the view lost keyboard focus.
// The board's cell view hands it its key events; it consumes Tab and
// Shift-Tab only for the selected card that holds the board focus, announces
// each focused part and tells the owner to repaint through partFocusChanged.
class CardPartFocusController : public QObject {
    Q_OBJECT
public:
    explicit CardPartFocusController(QObject* parent = nullptr);

    // The "showProjectInfo" preference as the card layout reads it.
    void setShowProjectInfo(bool show) { m_showProjectInfo = show; }

    // Tab or Backtab (Shift-Tab) for `task`, the card that holds the board
    // focus; `selected` tells whether it is selected. True when the key was
    // taken: Tab without a selected focus card is left to the window.
    bool handleKey(QKeyEvent* event, const WorkItem* task, bool selected);
    // The same without an event; `reverse` for Shift-Tab.
    bool tab(const WorkItem* task, bool selected, bool reverse);

    // Escape: leaves part focus, announcing it. False (key not taken) when no
    // part held focus, so the board clears the selection next.
    bool escape();
    // A click on a card or a deselection: part focus and its backup go.
    void clear();
    // The view lost keyboard focus: part focus goes, the backup stays.
    void suspend();

    std::optional<CardPart> part() const { return m_part; }
    QString taskId() const { return m_taskId; }
    std::optional<CardPart> backup() const { return m_backup; }

    // The focused task changed (a tag removed, a note added): focus on a part
    // that is no longer shown moves, 0.02 s later, to the next shown part.
    void taskChanged(const std::shared_ptr<WorkItem>& task);

signals:
    // Part focus moved to `part` of `taskId`, or left (`part` empty).
    void partFocusChanged(const QString& taskId, std::optional<CardPart> part);

private:
    void setPart(const QString& taskId, std::optional<CardPart> part, bool keepBackup);
    void announcePart(const WorkItem& task, CardPart part);
    // Part focus is about to move from the current part to `next` of `taskId`.
    void leaving(const QString& taskId, std::optional<CardPart> next);

    QString m_taskId;
    std::optional<CardPart> m_part;
    std::optional<CardPart> m_backup;
    bool m_showProjectInfo = true;
    quint64 m_forwardTimer = 0;
};
