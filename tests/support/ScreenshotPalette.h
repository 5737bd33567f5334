#pragma once

#include <QPalette>

// The dark palette that screenshot tests pair with the style's standard one,
// so every screen is looked at on both a light and a dark background.
QPalette darkScreenshotPalette();
