/*
 * Maps export formats to their labels and back. The reverse lookup compares against the forward
 * one, so a label is spelled in one place here.
 */
#include "core/plaintext/ExportFormat.h"

QString exportFormatText(ExportFormat format) {
    switch (format) {
    case ExportFormat::plainCheckbox: return QStringLiteral("Markdown Checkboxes");
    case ExportFormat::columnOrganized: return QStringLiteral("Grouped by Column");
    case ExportFormat::swimLaneOrganized: return QStringLiteral("Grouped by Swimlane");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<ExportFormat> exportFormatFromText(const QString& text) {
    for (ExportFormat format : allExportFormats()) {
        // The match is exact, including case: "grouped by column" finds nothing.
        if (exportFormatText(format) == text) return format;
    }
    return std::nullopt;
}

QList<ExportFormat> allExportFormats() {
    return {ExportFormat::plainCheckbox, ExportFormat::columnOrganized, ExportFormat::swimLaneOrganized};
}
