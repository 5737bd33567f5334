#pragma once

#include "core/model/EnumText.h"

// How an exported task list is laid out. The texts label the choices in the
// export sheet.
enum class ExportFormat { plainCheckbox, columnOrganized, swimLaneOrganized };

template <>
struct EnumText<ExportFormat> {
    static constexpr std::array<EnumCase<ExportFormat>, 3> cases{{
        {ExportFormat::plainCheckbox, "Markdown Checkboxes", "plainCheckbox"},
        {ExportFormat::columnOrganized, "Grouped by Column", "columnOrganized"},
        {ExportFormat::swimLaneOrganized, "Grouped by Swimlane", "swimLaneOrganized"},
    }};
};
