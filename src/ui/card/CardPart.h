#pragma once

#include <QString>

// The parts of a painted card that have a rectangle of their own. Painting,
// hit-testing, hover popovers, part focus and accessibility all name parts by
// this enumeration; a part the card does not show has no rectangle.
enum class CardPart {
    frame,       // the whole card
    content,     // the frame less its padding
    name,        // the task's name
    noteIcon,    // the note symbol (only with a note)
    statusIcon,  // the status symbol
    blocked,     // the blocked row
    project,     // the project chip
    tag,         // the tag chip
    recurring,   // the recurring-task indicator
    dueDate,     // the due-date label
    age,         // the age or lead-time badge
    sourceDot,   // the source indicator
};

// Debug name of a part ("name", "statusIcon", ...).
QString cardPartName(CardPart part);
