#pragma once

#include "core/model/EnumText.h"

#include <QtGlobal>

// Unit in which a recurring task repeats.
enum class RepeatFrequency { daily, weekly, monthly, yearly, custom };

template <>
struct EnumText<RepeatFrequency> {
    static constexpr std::array<EnumCase<RepeatFrequency>, 5> cases{{
        {RepeatFrequency::daily, "DAILY", "daily"},
        {RepeatFrequency::weekly, "WEEKLY", "weekly"},
        {RepeatFrequency::monthly, "MONTHLY", "monthly"},
        {RepeatFrequency::yearly, "YEARLY", "yearly"},
        {RepeatFrequency::custom, "CUSTOM", "custom"},
    }};
};

// "Repeats every week", "Repeats every 2 weeks", "Repeats with custom pattern".
QString detailedDescription(RepeatFrequency frequency, qint64 interval);
