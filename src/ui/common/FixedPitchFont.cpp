/*
 * Takes the platform's fixed font and keeps it only if the font it resolves to is fixed pitch,
 * otherwise tries the installed families one by one.
 */
#include "ui/common/FixedPitchFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

QFont fixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (QFontInfo(font).fixedPitch())
        return font;
    const QStringList families = QFontDatabase::families(QFontDatabase::Latin);
    for (const QString& family : families) {
        if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isFixedPitch(family) ||
            !QFontDatabase::isSmoothlyScalable(family))
            continue;
        // The copy keeps the size and hints; only the family changes.
        QFont candidate = font;
        candidate.setFamilies({family});
        if (QFontInfo(candidate).fixedPitch())
            return candidate;
    }
    // Reached when no family passes, so a caller may still get a proportional font.
    return font;
}
