/*
 * Maps each view mode to its stored text, title, icon name and accessibility word, and a stored
 * text back to its mode. The reverse lookup has no table of its own: it walks allViewModes() and
 * compares raw values, so a mode left out of that list cannot be read back.
 */
#include "core/app/ViewMode.h"

QList<ViewMode> allViewModes() {
    return {ViewMode::visualize, ViewMode::prioritize, ViewMode::analyze, ViewMode::optimize};
}

QString viewModeRawValue(ViewMode mode) {
    switch (mode) {
    case ViewMode::visualize: return QStringLiteral("kanban");
    case ViewMode::prioritize: return QStringLiteral("prioritize");
    case ViewMode::analyze: return QStringLiteral("analyze");
    case ViewMode::optimize: return QStringLiteral("optimize");
    }
    // Reached only by a value outside the enum, say one cast from an integer. Without a default
    // label, compilers can warn when a new mode lacks a case.
    return {};
}

std::optional<ViewMode> viewModeFromRawValue(const QString& raw) {
    for (ViewMode mode : allViewModes())
        if (viewModeRawValue(mode) == raw) return mode;
    // An empty text ends here too, since no listed mode has an empty raw value.
    return std::nullopt;
}

QString viewModeTitle(ViewMode mode) {
    switch (mode) {
    case ViewMode::visualize: return QStringLiteral("Visualize");
    case ViewMode::prioritize: return QStringLiteral("Prioritize");
    case ViewMode::analyze: return QStringLiteral("Analyze");
    case ViewMode::optimize: return QStringLiteral("Optimize");
    }
    return {};
}

QString viewModeIcon(ViewMode mode) {
    switch (mode) {
    case ViewMode::visualize: return QStringLiteral("rectangle.split.3x1");
    case ViewMode::prioritize: return QStringLiteral("inset.filled.topleft.topright.bottomleft.bottomright.rectangle");
    case ViewMode::analyze: return QStringLiteral("chart.line.uptrend.xyaxis");
    case ViewMode::optimize: return QStringLiteral("chart.bar.xaxis");
    }
    return {};
}

QString viewModeAccessibilityWord(ViewMode mode) {
    return mode == ViewMode::visualize ? QStringLiteral("kanban") : viewModeRawValue(mode);
}
