/*
 * Lets GoogleTest show versions and check outcomes as readable text in failure messages. It picks
 * these overloads by argument type, so include this header in tests that compare such values.
 */
#pragma once

#include "core/updates/SemVerVersion.h"
#include "core/updates/UpdateCheckResult.h"

#include <ostream>

inline void PrintTo(const SemVerVersion& v, std::ostream* os) { *os << v.description().toStdString(); }

inline void PrintTo(const UpdateCheckResult& r, std::ostream* os) {
    switch (r.kind()) {
    case UpdateCheckResult::Kind::upToDate: *os << "upToDate"; break;
    case UpdateCheckResult::Kind::updateAvailable:
        *os << "updateAvailable(" << r.latest()->description().toStdString() << ")";
        break;
    case UpdateCheckResult::Kind::failure: *os << "failure(" << r.error()->message().toStdString() << ")"; break;
    }
}
