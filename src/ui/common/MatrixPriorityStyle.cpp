/*
 * Turns a priority into what the interface shows or speaks for it: texts, symbol name, colour and
 * key text. The functions keep no state here, and commandTitle() and shortcutHint() build on
 * title() and keyText(). The switches have no default branch, so a compiler that checks enum
 * switches can point out a priority added without its case; a value outside the enum falls through
 * to an empty string or an invalid colour.
 */
#include "ui/common/MatrixPriorityStyle.h"

#include "core/board/PriorityManager.h"
#include "ui/common/CardColors.h"

namespace MatrixPriorityStyle {

// Leaves out unsorted, which is no quadrant; code that must cover it as well needs
// allPriorities().
QList<EisenhowerPriority> quadrants() {
    return {EisenhowerPriority::doNow, EisenhowerPriority::schedule, EisenhowerPriority::delegate,
            EisenhowerPriority::eliminate};
}

QList<EisenhowerPriority> allPriorities() {
    // Built from quadrants(), so both lists keep the same order and unsorted comes last.
    QList<EisenhowerPriority> all = quadrants();
    all.append(EisenhowerPriority::unsorted);
    return all;
}

QString title(EisenhowerPriority priority) { return PriorityManager::title(priority); }

// Names urgency first and importance second, while spokenPhrase() puts importance first and calls
// it priority.
QString description(EisenhowerPriority priority) {
    switch (priority) {
    case EisenhowerPriority::doNow: return QStringLiteral("Urgent & Important");
    case EisenhowerPriority::schedule: return QStringLiteral("Not Urgent & Important");
    case EisenhowerPriority::delegate: return QStringLiteral("Urgent & Not Important");
    case EisenhowerPriority::eliminate: return QStringLiteral("Not Urgent & Not Important");
    case EisenhowerPriority::unsorted: return QStringLiteral("Tasks awaiting prioritization");
    }
    return {};
}

QString symbol(EisenhowerPriority priority) {
    switch (priority) {
    case EisenhowerPriority::doNow: return QStringLiteral("exclamationmark.circle.fill");
    case EisenhowerPriority::schedule: return QStringLiteral("calendar.circle.fill");
    case EisenhowerPriority::delegate: return QStringLiteral("person.2.circle.fill");
    case EisenhowerPriority::eliminate: return QStringLiteral("chevron.down.circle.fill");
    case EisenhowerPriority::unsorted: return QStringLiteral("infinity");
    }
    return {};
}

// The palette matters for unsorted alone; the other cases do not use it.
QColor color(EisenhowerPriority priority, const QPalette& palette) {
    switch (priority) {
    case EisenhowerPriority::doNow: return CardColors::red();
    case EisenhowerPriority::schedule: return CardColors::blue();
    case EisenhowerPriority::delegate: return CardColors::orange();
    case EisenhowerPriority::eliminate: return QColor(142, 142, 147);
    case EisenhowerPriority::unsorted: return CardColors::secondary(palette);
    }
    return {};
}

QString spokenPhrase(EisenhowerPriority priority) {
    switch (priority) {
    case EisenhowerPriority::doNow: return QStringLiteral("High priority and urgent");
    case EisenhowerPriority::schedule: return QStringLiteral("High priority but not urgent");
    case EisenhowerPriority::delegate: return QStringLiteral("Low priority but urgent");
    case EisenhowerPriority::eliminate: return QStringLiteral("Low priority and not urgent");
    case EisenhowerPriority::unsorted: return QStringLiteral("Unsorted tasks");
    }
    return {};
}

// Each priority needs a letter of its own: D belongs to doNow, so delegate has L. This is text
// only and binds no key; shortcutHint() repeats it to the user.
QString keyText(EisenhowerPriority priority) {
    switch (priority) {
    case EisenhowerPriority::doNow: return QStringLiteral("Ctrl+Shift+D");
    case EisenhowerPriority::schedule: return QStringLiteral("Ctrl+Shift+S");
    case EisenhowerPriority::delegate: return QStringLiteral("Ctrl+Shift+L");
    case EisenhowerPriority::eliminate: return QStringLiteral("Ctrl+Shift+E");
    case EisenhowerPriority::unsorted: return QStringLiteral("Ctrl+Shift+U");
    }
    return {};
}

QString shortcutHint(EisenhowerPriority priority) {
    // Unsorted gets its own wording because tasks are moved there, not assigned. For doNow the
    // result is "Use Ctrl+Shift+D to assign selected tasks here".
    if (priority == EisenhowerPriority::unsorted)
        return QStringLiteral("Use %1 to move selected tasks to unsorted").arg(keyText(priority));
    return QStringLiteral("Use %1 to assign selected tasks here").arg(keyText(priority));
}

QString commandTitle(EisenhowerPriority priority) {
    if (priority == EisenhowerPriority::unsorted)
        return QStringLiteral("Move to Unsorted");
    return QStringLiteral("Assign to ") + title(priority);
}

QString countedTasks(qsizetype count) {
    // Only 1 takes the singular, so zero reads "0 tasks". QString::number() adds no group
    // separators: 1200 gives "1200 tasks".
    return QStringLiteral("%1 %2").arg(QString::number(count),
                                       count == 1 ? QStringLiteral("task") : QStringLiteral("tasks"));
}

QString cssColor(const QColor& color) {
    // Red, green and blue are written as 0 to 255 but alpha as a fraction with three decimals: an
    // alpha of 128 becomes 128 / 255, written 0.502.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(QString::number(color.red()), QString::number(color.green()), QString::number(color.blue()),
             QString::number(color.alphaF(), 'f', 3));
}

// Lightness is the HSL one, the mean of the largest and smallest channel. For the grey of
// eliminate that is (147 + 142) / 2 / 255, about 0.57, so its text is white; dark ink starts just
// above 0.6. Alpha is not considered.
QString badgeInk(const QColor& fill) { return fill.lightnessF() > 0.6 ? QStringLiteral("#1c1c1e") : QStringLiteral("white"); }

}  // namespace MatrixPriorityStyle
