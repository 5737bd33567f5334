/*
 * Maps export scopes to their labels and back. Parsing walks the full list and compares labels, so
 * a scope missing from that list could be shown but not read back.
 */
#include "core/plaintext/ExportScope.h"

QString exportScopeText(ExportScope scope) {
    switch (scope) {
    case ExportScope::plainTextTasks: return QStringLiteral("Plain Text Tasks Only");
    case ExportScope::allTasks: return QStringLiteral("All Tasks");
    case ExportScope::visibleTasks: return QStringLiteral("Visible Tasks");
    case ExportScope::selectedTasks: return QStringLiteral("Selected Tasks");
    case ExportScope::selectedColumn: return QStringLiteral("Selected Column");
    case ExportScope::selectedSwimLane: return QStringLiteral("Selected Swimlane");
    }
    // Reached only by a value outside the enumerators, which gets a null string.
    return {};
}

std::optional<ExportScope> exportScopeFromText(const QString& text) {
    for (ExportScope scope : allExportScopes()) {
        if (exportScopeText(scope) == text) return scope;
    }
    return std::nullopt;
}

// A new scope must be added here and in the switch above.
QList<ExportScope> allExportScopes() {
    return {ExportScope::plainTextTasks, ExportScope::allTasks,       ExportScope::visibleTasks,
            ExportScope::selectedTasks,  ExportScope::selectedColumn, ExportScope::selectedSwimLane};
}
