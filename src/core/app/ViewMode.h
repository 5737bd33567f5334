#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The four view modes of the main window, in the order the rail shows them.
// The stored (raw) value of `visualize` is "kanban".
enum class ViewMode { visualize, prioritize, analyze, optimize };

QList<ViewMode> allViewModes();
// "kanban", "prioritize", "analyze", "optimize".
QString viewModeRawValue(ViewMode mode);
// Exactly the four raw texts, case-sensitive; anything else gives none.
std::optional<ViewMode> viewModeFromRawValue(const QString& raw);
// "Visualize", "Prioritize", "Analyze", "Optimize".
QString viewModeTitle(ViewMode mode);
// The symbol name of the mode's icon.
QString viewModeIcon(ViewMode mode);
// The mode's word in the window's accessibility value ("kanban" for visualize).
QString viewModeAccessibilityWord(ViewMode mode);

Q_DECLARE_METATYPE(ViewMode)
