#pragma once

#include "core/quickentry/ParsedTask.h"

class QString;

// What the quick-entry views need of a parser: one typed line in, its parts out.
class NaturalLanguageParserProtocol {
public:
    virtual ~NaturalLanguageParserProtocol() = default;
    virtual ParsedTask parseTask(const QString& text) const = 0;
};
