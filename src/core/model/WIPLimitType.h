#pragma once

#include "core/model/EnumText.h"

// What a column's work-in-progress limit counts: the whole column, or each
// swim lane's cell of it separately.
enum class WIPLimitType { column, swimlane };

template <>
struct EnumText<WIPLimitType> {
    static constexpr std::array<EnumCase<WIPLimitType>, 2> cases{{
        {WIPLimitType::column, "Column", "column"},
        {WIPLimitType::swimlane, "Swimlane", "swimlane"},
    }};
};
