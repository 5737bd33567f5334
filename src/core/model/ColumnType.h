#pragma once

#include "core/model/EnumText.h"

// The kind of a board column; decides where new and completed tasks go.
enum class ColumnType { queue, active, completed };

template <>
struct EnumText<ColumnType> {
    static constexpr std::array<EnumCase<ColumnType>, 3> cases{{
        {ColumnType::queue, "Queue", "queue"},
        {ColumnType::active, "Active", "active"},
        {ColumnType::completed, "Completed", "completed"},
    }};
};
