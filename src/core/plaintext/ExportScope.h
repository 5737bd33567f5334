#pragma once

#include "core/model/EnumText.h"

// Which of the board's tasks an export takes. The texts label the choices in
// the export sheet.
enum class ExportScope { plainTextTasks, allTasks, visibleTasks, selectedTasks, selectedColumn, selectedSwimLane };

template <>
struct EnumText<ExportScope> {
    static constexpr std::array<EnumCase<ExportScope>, 6> cases{{
        {ExportScope::plainTextTasks, "Plain Text Tasks Only", "plainTextTasks"},
        {ExportScope::allTasks, "All Tasks", "allTasks"},
        {ExportScope::visibleTasks, "Visible Tasks", "visibleTasks"},
        {ExportScope::selectedTasks, "Selected Tasks", "selectedTasks"},
        {ExportScope::selectedColumn, "Selected Column", "selectedColumn"},
        {ExportScope::selectedSwimLane, "Selected Swimlane", "selectedSwimLane"},
    }};
};
