/*
 * Maps each card part to a fixed debug name spelled like its enumerator; the switch has no default
 * label, so a compiler that checks enum switches can flag a newly added part.
 */
#include "ui/card/CardPart.h"

QString cardPartName(CardPart part) {
    switch (part) {
    case CardPart::frame: return QStringLiteral("frame");
    case CardPart::content: return QStringLiteral("content");
    case CardPart::name: return QStringLiteral("name");
    case CardPart::noteIcon: return QStringLiteral("noteIcon");
    case CardPart::statusIcon: return QStringLiteral("statusIcon");
    case CardPart::blocked: return QStringLiteral("blocked");
    case CardPart::project: return QStringLiteral("project");
    case CardPart::tag: return QStringLiteral("tag");
    case CardPart::recurring: return QStringLiteral("recurring");
    case CardPart::dueDate: return QStringLiteral("dueDate");
    case CardPart::age: return QStringLiteral("age");
    case CardPart::sourceDot: return QStringLiteral("sourceDot");
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return QStringLiteral("unknown");
}
