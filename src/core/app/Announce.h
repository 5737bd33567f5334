#pragma once

#include <QString>

// Speaks `text` through the screen reader at once, with high priority.
void announce(const QString& text);
