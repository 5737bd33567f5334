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
    return gray();
}
