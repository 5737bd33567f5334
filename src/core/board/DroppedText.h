#pragma once

#include <QString>

// Text dropped on the board that names no card becomes a plain-text task.
namespace DroppedText {

// The start of every message that refuses such text.
QString refusedPrefix();
// Why such text cannot become a task now (no enabled source would keep it);
// empty when it can. A drag of it is refused while it hovers.
QString refusal();

}  // namespace DroppedText
