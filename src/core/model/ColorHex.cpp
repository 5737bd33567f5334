#include "core/model/ColorHex.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

bool isLetterOrDigit(uint codePoint) { return QChar::isLetterOrNumber(codePoint); }

int hexDigitValue(uint c) {
    if (c >= U'0' && c <= U'9') return int(c - U'0');
    if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
    return -1;
}

// Reads hex digits from the start until the first non-digit, after an
// optional "0x"; nothing readable gives 0. Saturates instead of wrapping.
quint64 scanHex(const QList<uint>& text) {
    qsizetype i = 0;
    if (text.size() >= 3 && text[0] == U'0' && (text[1] == U'x' || text[1] == U'X') && hexDigitValue(text[2]) >= 0)
        i = 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) break;
        if (value > (~quint64(0) >> 4)) return ~quint64(0);
        value = (value << 4) | quint64(digit);
    }
    return value;
}

}  // namespace

QColor colorFromHex(const QString& hex) {
    // Work on code points so that a letter outside the basic plane trims and
    // counts as one character.
    QList<uint> chars = hex.toUcs4();
    const auto first = std::find_if(chars.begin(), chars.end(), isLetterOrDigit);
    const auto last = std::find_if(chars.rbegin(), chars.rend(), isLetterOrDigit).base();
    QList<uint> trimmed = first < last ? QList<uint>(first, last) : QList<uint>();

    const quint64 v = scanHex(trimmed);
    int a = 255, r = 0, g = 0, b = 0;
    switch (trimmed.size()) {
    case 3:
        r = int((v >> 8) & 0xF) * 17;
        g = int((v >> 4) & 0xF) * 17;
        b = int(v & 0xF) * 17;
        break;
    case 6:
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
        break;
    case 8:
        a = int((v >> 24) & 0xFF);
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
        break;
    default:
        break;
    }
    return QColor::fromRgb(r, g, b, a);
}

QString colorToHex(const QColor& color) {
    if (!color.isValid()) return QStringLiteral("#000000");
    // Convert first so that a grey, HSV or CMYK colour keeps its look instead
    // of having its own components read as red, green and blue.
    const QColor rgb = color.toRgb();
    const auto channel = [](float component) {
        return std::clamp<long>(std::lroundf(component * 255.0f), 0, 255);
    };
    return QString::asprintf("#%02lX%02lX%02lX", channel(float(rgb.redF())), channel(float(rgb.greenF())),
                             channel(float(rgb.blueF())));
}
