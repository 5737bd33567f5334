/*
 * Gives a column its colour and symbol, and flattens one colour laid over another into a single
 * opaque one for painting.
 */
#include "ui/board/BoardColors.h"

#include "core/model/ColorHex.h"
#include "core/model/Column.h"

QColor BoardColors::columnColor(const Column& column) {
    if (column.colorHex)
        return colorFromHex(*column.colorHex);
    switch (column.type) {
    case ColumnType::queue: return gray();
    case ColumnType::active: return blue();
    case ColumnType::completed: return green();
    }
    // Reached only when the type matches none of the cases; it then looks like a queue.
    return gray();
}

QString BoardColors::columnTypeSymbol(ColumnType type) {
    switch (type) {
    case ColumnType::queue: return QStringLiteral("pause.circle.fill");
    case ColumnType::active: return QStringLiteral("play.circle.fill");
    case ColumnType::completed: return QStringLiteral("checkmark.circle");
    }
    return QStringLiteral("pause.circle.fill");
}

QColor BoardColors::over(const QColor& under, const QColor& over, double alpha) {
    // Linear mix of one channel: 0.2 under 0.8 at alpha 0.25 gives 0.2 * 0.75 + 0.8 * 0.25 = 0.35.
    auto mix = [alpha](float a, float b) { return a * float(1.0 - alpha) + b * float(alpha); };
    return QColor::fromRgbF(mix(under.redF(), over.redF()), mix(under.greenF(), over.greenF()),
                            mix(under.blueF(), over.blueF()));
}
