#pragma once

#include "core/model/EisenhowerPriority.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

// How the priority matrix presents each priority: titles, descriptions,
// symbols, colours and the spoken texts of the quadrants. The screen, its
// header, the quadrants, the matrix card and the filter sidebar's priority
// rows share this one table.
namespace MatrixPriorityStyle {

// doNow, schedule, delegate, eliminate (the quadrants, in grid order).
QList<EisenhowerPriority> quadrants();
// The four quadrants and then unsorted (the order of every priority).
QList<EisenhowerPriority> allPriorities();

QString title(EisenhowerPriority priority);        // "Do Now"
QString description(EisenhowerPriority priority);  // "Urgent & Important"
QString symbol(EisenhowerPriority priority);       // "exclamationmark.circle.fill"
// Red, blue, orange, gray; unsorted takes the palette's secondary text colour.
QColor color(EisenhowerPriority priority, const QPalette& palette);
QString spokenPhrase(EisenhowerPriority priority);  // "High priority and urgent"
// "Use Ctrl+Shift+D to assign selected tasks here".
QString shortcutHint(EisenhowerPriority priority);
// "Ctrl+Shift+D" and so on: the key of the priority's menu command.
QString keyText(EisenhowerPriority priority);
// "Assign to Do Now" ... "Move to Unsorted": the menu command's title.
QString commandTitle(EisenhowerPriority priority);

// "1 task", "2 tasks", "0 tasks".
QString countedTasks(qsizetype count);

// A colour as a style sheet writes it: "rgba(r, g, b, a)".
QString cssColor(const QColor& color);
// White on a badge's fill, or near-black when the fill is too light for it.
QString badgeInk(const QColor& fill);

}  // namespace MatrixPriorityStyle
