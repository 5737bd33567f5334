#pragma once

// The answer of a clipboard export: how many tasks were written and whether
// the clipboard took the text. Nothing to write is (0, false).
struct ExportResult {
    int count = 0;
    bool success = false;
    friend bool operator==(const ExportResult&, const ExportResult&) = default;
};
