#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class WorkItem;

// The looks around a painted card that are not its content: shadows, the
// blur of task focus mode and the source indicator's dot and texts.
namespace CardEffects {

// A soft copy of `image` (ARGB32, premultiplied), blurred by about `radius`
// pixels (three box passes).
QImage blurred(const QImage& image, double radius);

// Shadows at zoom `zoom`: the resting shadow every card casts, the deeper
// one while dragged, and the flag shadow.
struct Shadow {
    double opacity = 0.0;
    double radius = 0.0;
    QPointF offset;
};
Shadow restingShadow(double zoom, bool dragging);
// The resting shadow `level` of the way to the dragged one: 0 at rest, 1
// dragged; the drag's spring passes 1 a little and comes back.
Shadow dragShadow(double zoom, double level);
Shadow flagShadow(double zoom);
// The blur radius of a card dimmed by task focus mode (not zoomed).
constexpr double focusBlurRadius = 8.0;
// The tilt of a flagged card, degrees (negative: against the clock).
constexpr double flagTiltDegrees = -2.0;
// The scale of a card by task focus mode and flag: 0.95 when another card is
// focused, else 1.05 when flagged, else 1.
double focusScale(bool focusModeActive, bool isFocusedTask, bool flagged);

// ---- the source indicator

// The dot's diameter and its inset from the bottom and trailing edges (not zoomed).
constexpr int sourceDotSize = 8;
constexpr int sourceDotInset = 6;
// The dot of a card whose frame is `card`.
QRect sourceDotRect(const QRect& card);
// By the task's model class: OmniFocus orange, Reminders purple, plain text
// and internal tasks blue, anything else gray.
QColor sourceColor(const WorkItem& task);
QString sourceLabel(const WorkItem& task);
QString sourceDescription(const WorkItem& task);
QString sourceHint();

}  // namespace CardEffects
