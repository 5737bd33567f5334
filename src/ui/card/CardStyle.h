#pragma once

#include "ui/common/CardColors.h"

#include <QColor>
#include <QDateTime>
#include <QPalette>
#include <QString>
#include <QUrl>

#include <optional>

class TaskHelper;
class WorkItem;

// What a card shows, decided from the task alone: colours of the frame, the
// due, age and lead-time badges, the recurring indicator's texts, the status
// icon's tooltip and label, and the chip links. Pure functions, so the board
// card, the matrix card and the tests share one rule each.
namespace CardStyle {

// The fixed colours the card design names, kept in CardColors with the
// priorities that share them.
using CardColors::blue;
using CardColors::orange;
using CardColors::red;
using CardColors::secondary;
using CardColors::withAlpha;
using CardColors::yellow;

// ---- frame

// The card's fill: the base colour, at half opacity for a completed task.
QColor backgroundColor(const WorkItem& task, const QPalette& palette);
// The outline colour while the card is not selected: orange at 0.8 for an
// open flagged task, else the base colour.
QColor borderColor(const WorkItem& task, const QPalette& palette);
// The outline width at zoom 1: 2 for a blocked task; 2 for an open task that
// is flagged, overdue (due date before `now`) or due soon; else 0.
double borderWidth(const WorkItem& task, const QDateTime& now, const TaskHelper& helper);

// ---- status icon

// "Blocked: <reason>" or the invitation to add one; empty for any other task.
QString statusTooltip(const WorkItem& task);
// The status icon's spoken label; overdue by the minute clock's `now`.
QString statusAccessibilityLabel(const WorkItem& task, const QDateTime& now);
// A non-empty block reason is marked with a dot on the blocked symbol.
bool hasReasonDot(const WorkItem& task);

// ---- due date

enum class DueState { completed, overdue, dueSoon, future };
// Completed first, then overdue (strictly before `now`), then due soon by
// the helper, else future.
DueState dueState(const QDateTime& dueDate, bool completed, const QDateTime& now, const TaskHelper& helper);
// "calendar.badge.clock" for overdue and due soon; empty otherwise.
QString dueSymbol(DueState state);
// Red or yellow at 0.2 for overdue and due soon; the base colour otherwise.
QColor dueBackground(DueState state, const QPalette& palette);
QString dueHint(DueState state);
QString dueLabel(const QString& dueText);

// ---- age and lead time

// The ageing threshold: stored "workAgeWarningDays" when above 0, else 7, as
// `WorkItem::isAging` reads it.
qint64 workAgeWarningDays();
// Whole days of `ageSeconds` strictly above `warningDays`; no substitute for 0.
bool isAgeing(double ageSeconds, qint64 warningDays);
QString ageTooltip(double ageSeconds, const QDateTime& created);
QString ageLabel(double ageSeconds);
QString ageHint(double ageSeconds);
QString leadTimeTooltip(double leadSeconds, const QDateTime& completed);
QString leadTimeLabel(double leadSeconds);
QString leadTimeHint(double leadSeconds);

// ---- recurring indicator

QString recurringSymbol(const WorkItem& task);
// The interval when it is shown beside the symbol: 2 or more, while hovered
// or at zoom 1 and above.
std::optional<qint64> recurringNumber(const WorkItem& task, double zoom, bool hovered);
QString recurringTooltip(const WorkItem& task);
QString recurringLabel(const WorkItem& task);
QString recurringHint(const WorkItem& task);

// ---- chips

// Chips open their project or tag in OmniFocus, so only an OmniFocus task's
// chips are links.
bool chipsAreLinks(const WorkItem& task);
// "omnifocus:///task/<id>" with the id percent-encoded.
QUrl projectLink(const QString& projectId);
// "omnifocus:///tag/<id>" with the id percent-encoded.
QUrl tagLink(const QString& tagId);
QString projectTooltip(const QString& name);
QString projectLabel(const QString& name);
QString projectHint();
QString tagTooltip(const QString& name);
QString tagLabel(const QString& name);
QString tagHint();

// ---- blocked row

// The block reason, or "Blocked" without one (an empty reason stays empty).
QString blockedRowText(const WorkItem& task);
QString blockedRowLabel(const WorkItem& task);
QString blockedRowHint();

// ---- note

QString noteLabel();
QString noteHint();

}  // namespace CardStyle
