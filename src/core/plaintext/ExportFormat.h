#pragma once

#include <QList>
#include <QString>

#include <optional>

// How an exported task list is laid out. The texts label the choices in the
// export sheet.
enum class ExportFormat { plainCheckbox, columnOrganized, swimLaneOrganized };

// "Markdown Checkboxes", "Grouped by Column", "Grouped by Swimlane".
QString exportFormatText(ExportFormat format);
// Only an exact match of one of the texts gives a value.
std::optional<ExportFormat> exportFormatFromText(const QString& text);
QList<ExportFormat> allExportFormats();
