#pragma once

#include <QList>
#include <QString>

#include <optional>

// Which of the board's tasks an export takes. The texts label the choices in
// the export sheet.
enum class ExportScope { plainTextTasks, allTasks, visibleTasks, selectedTasks, selectedColumn, selectedSwimLane };

// "Plain Text Tasks Only", "All Tasks", "Visible Tasks", "Selected Tasks",
// "Selected Column", "Selected Swimlane".
QString exportScopeText(ExportScope scope);
// Only an exact match of one of the texts gives a value.
std::optional<ExportScope> exportScopeFromText(const QString& text);
QList<ExportScope> allExportScopes();
