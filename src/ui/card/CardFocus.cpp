/*
 * Decides which part of a card Tab reaches next and keeps track of the part that has focus. The
 * CardFocus functions are stateless and work out the next visible part from the task; the
 * controller holds the card's id, the focused part and the backup. A Tab goes from handleKey
 * through tab to the walk, then to setPart, which stores the result and signals it, and last to
 * announcePart. setPart, escape, clear and suspend call leaving before they touch the stored part,
 * because leaving compares against the old one.
 */
#include "ui/card/CardFocus.h"

#include "core/model/WorkItem.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "platform/NotificationCenter.h"
#include "platform/Announcer.h"
#include "platform/Scheduler.h"
#include "platform/StringTables.h"
#include "ui/card/CardStyle.h"

#include <QKeyEvent>

namespace {

const QString focusTable = QStringLiteral("KanbanCard");

QString focusText(const char* key) { return StringTables::shared().string(QString::fromLatin1(key), focusTable); }

// Walks the Tab order from `from` one step at a time in `step` direction
// until a shown part; the walk is bounded by the order's length.
std::optional<CardPart> walk(const WorkItem& task, std::optional<CardPart> from, bool showProjectInfo, int step) {
    const QList<CardPart>& order = CardFocus::tabOrder();
    const int n = int(order.size());
    // A part that is not in the order, such as recurring, gives -1 and is treated like no part at
    // all.
    const int at = from ? int(order.indexOf(*from)) : -1;
    // Adding n keeps the remainder from going negative: stepping back from 0 among 8 parts gives
    // (0 - 1 + 8) % 8 = 7.
    int i = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    // The walk starts one past the current part and takes n steps, so the current part is tried
    // last and keeps the focus when no other is shown.
    for (int steps = 0; steps < n; ++steps, i = (i + step + n) % n)
        if (CardFocus::isVisible(task, order[i], showProjectInfo))
            return order[i];
    return std::nullopt;
}

}  // namespace

namespace CardFocus {

const QList<CardPart>& tabOrder() {
    // The sequence here is the walk itself. A part added to it also needs a case in isVisible, or
    // the walk skips it, and one in spokenName, or it is announced as "None".
    static const QList<CardPart> order{CardPart::name,    CardPart::noteIcon, CardPart::statusIcon, CardPart::blocked,
                                       CardPart::project, CardPart::tag,      CardPart::dueDate,    CardPart::age};
    return order;
}

bool isVisible(const WorkItem& task, CardPart part, bool showProjectInfo) {
    switch (part) {
    case CardPart::name:
    case CardPart::statusIcon:
    // These three do not depend on the task, so a walk has at least these stops on every card.
    case CardPart::age: return true;
    case CardPart::noteIcon: return task.note().has_value();
    case CardPart::blocked: return task.isBlocked();
    case CardPart::project: return showProjectInfo && task.projectName().has_value();
    case CardPart::tag: return task.tagName().has_value();
    case CardPart::recurring: return task.isRepeating();
    case CardPart::dueDate: return task.dueDate().has_value();
    default: return false;
    }
}

std::optional<CardPart> next(const WorkItem& task, std::optional<CardPart> from, bool showProjectInfo) {
    return walk(task, from, showProjectInfo, +1);
}

std::optional<CardPart> previous(const WorkItem& task, std::optional<CardPart> from, bool showProjectInfo) {
    return walk(task, from, showProjectInfo, -1);
}

QString spokenName(const WorkItem& task, CardPart part) {
    switch (part) {
    case CardPart::name: return focusText("accessibility.component.name");
    case CardPart::noteIcon: return focusText("note.label");
    case CardPart::statusIcon: return focusText("accessibility.component.icon");
    case CardPart::blocked: return focusText("accessibility.component.blocked");
    case CardPart::project: return focusText("accessibility.component.project");
    case CardPart::tag: return focusText("accessibility.component.tag");
    case CardPart::recurring: return focusText("accessibility.component.recurring");
    case CardPart::dueDate: return focusText("accessibility.component.dueDate");
    case CardPart::age:
        return task.isComplete() ? focusText("accessibility.component.leadTime") : focusText("accessibility.component.age");
    default: return QStringLiteral("None");
    }
}

}  // namespace CardFocus

// The preference is read once, here; a later change reaches the walk only through
// setShowProjectInfo.
CardPartFocusController::CardPartFocusController(QObject* parent)
    : QObject(parent),
      m_showProjectInfo(Preferences::showProjectInfo.value()) {}

bool CardPartFocusController::handleKey(QKeyEvent* event, const WorkItem* task, bool selected) {
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return false;
    // Shift-Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both walk
    // backwards.
    const bool reverse = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
    const bool taken = tab(task, selected, reverse);
    if (taken)
        event->accept();
    return taken;
}

bool CardPartFocusController::tab(const WorkItem* task, bool selected, bool reverse) {
    if (!task || !selected)
        return false;
    if (task->id() != m_taskId) {
        // Another card holds the board focus now: its parts start afresh.
        m_part.reset();
        m_backup.reset();
    }
    // The live part wins over the backup. After suspend on the tag chip only the backup is left,
    // so the next Tab goes on to the due date, or to the age badge if there is no due date.
    std::optional<CardPart> from = m_part;
    if (!from && m_backup)
        from = m_backup;  // keyboard focus came back: go on from where it was
    const std::optional<CardPart> target = reverse ? CardFocus::previous(*task, from, m_showProjectInfo)
                                                   : CardFocus::next(*task, from, m_showProjectInfo);
    if (!target)
        return true;  // nothing to focus, but Tab still never leaves a selected card
    setPart(task->id(), target, false);
    announcePart(*task, *target);
    return true;
}

// Must run while m_part and m_taskId still describe the old focus: the commit is posted for the
// old card's id. Staying on the name of the same card posts nothing, so an open rename goes on.
void CardPartFocusController::leaving(const QString& taskId, std::optional<CardPart> next) {
    // An open rename commits when part focus leaves the name.
    if (m_part == CardPart::name && (taskId != m_taskId || next != CardPart::name))
        NotificationCenter::defaultCenter().post(NotificationNames::commitTaskNameEditing, m_taskId);
}

bool CardPartFocusController::escape() {
    if (!m_part)
        return false;
    leaving(m_taskId, std::nullopt);
    // State is cleared before the signal goes out, so a slot that asks for part() already sees
    // none.
    const QString id = m_taskId;
    m_part.reset();
    m_backup.reset();
    emit partFocusChanged(id, std::nullopt);
    Announcer::shared().announce(focusText("task.component.focus.cleared"), Announcer::Priority::High);
    return true;
}

// Unlike escape, this is silent and also drops a backup left by suspend. The signal is sent only
// if a part really held focus.
void CardPartFocusController::clear() {
    leaving(m_taskId, std::nullopt);
    const bool had = m_part.has_value();
    const QString id = m_taskId;
    m_part.reset();
    m_backup.reset();
    if (had)
        emit partFocusChanged(id, std::nullopt);
}

// m_taskId stays along with the backup, because tab discards the backup when the id does not
// match. A second call in a row does nothing.
void CardPartFocusController::suspend() {
    if (!m_part)
        return;
    leaving(m_taskId, std::nullopt);
    m_part.reset();
    emit partFocusChanged(m_taskId, std::nullopt);
}

void CardPartFocusController::taskChanged(const std::shared_ptr<WorkItem>& changed) {
    if (!changed || changed->id() != m_taskId || !m_part || CardFocus::isVisible(*changed, *m_part, m_showProjectInfo))
        return;
    // At most one move is meant to be pending, so a newer change replaces the earlier timer.
    Scheduler::shared().cancel(m_forwardTimer);
    const QString id = changed->id();
    const CardPart gone = *m_part;
    // The weak pointer keeps the waiting timer from holding the task alive; the id and the part
    // are captured to notice a focus change in the meantime.
    m_forwardTimer = Scheduler::shared().schedule(20, this, [this, id, gone, weak = std::weak_ptr<WorkItem>(changed)] {
        m_forwardTimer = 0;
        const auto task = weak.lock();
        // Within the 20 ms the user may have tabbed on, left the card or pressed Escape; moving
        // the focus then would override that.
        if (!task || m_taskId != id || m_part != gone)
            return;
        // With the tag just removed and a due date set, the walk from the tag's place lands on the
        // due date.
        if (const auto target = CardFocus::next(*task, gone, m_showProjectInfo)) {
            setPart(id, target, false);
            announcePart(*task, *target);
        }
    });
}

// leaving comes first since it needs the old values, and the signal last so that slots see the new
// ones.
void CardPartFocusController::setPart(const QString& taskId, std::optional<CardPart> part, bool keepBackup) {
    leaving(taskId, part);
    m_taskId = taskId;
    m_part = part;
    if (!keepBackup)
        m_backup = part;
    emit partFocusChanged(taskId, part);
}

void CardPartFocusController::announcePart(const WorkItem& task, CardPart part) {
    Announcer::shared().announce(CardFocus::spokenName(task, part) + QStringLiteral(" focused"),
                                 Announcer::Priority::High);
    // The blocked row speaks for itself when it takes the focus: its name and
    // the reason, so the reason is heard without opening the panel.
    if (part == CardPart::blocked)
        Announcer::shared().announce(CardStyle::blockedRowLabel(task), Announcer::Priority::High);
}
