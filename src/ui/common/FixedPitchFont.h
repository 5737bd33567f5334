#pragma once

#include <QFont>

// The system's fixed-pitch font, fixed-pitch whatever fonts are installed:
// the platform names it by the generic family "monospace", and fontconfig may
// resolve that to a family it does not count as monospaced (Noto Sans Mono,
// which has a few wide glyphs). Then the first scalable fixed-pitch family
// with Latin letters takes its place, at the same size.
QFont fixedPitchFont();
