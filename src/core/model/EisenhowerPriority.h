#pragma once

#include "core/model/EnumText.h"

// Quadrant of the priority matrix; unsorted is the list of tasks not yet placed.
enum class EisenhowerPriority { doNow, schedule, delegate, eliminate, unsorted };

template <>
struct EnumText<EisenhowerPriority> {
    static constexpr std::array<EnumCase<EisenhowerPriority>, 5> cases{{
        {EisenhowerPriority::doNow, "doNow", "doNow"},
        {EisenhowerPriority::schedule, "schedule", "schedule"},
        {EisenhowerPriority::delegate, "delegate", "delegate"},
        {EisenhowerPriority::eliminate, "eliminate", "eliminate"},
        {EisenhowerPriority::unsorted, "unsorted", "unsorted"},
    }};
};
