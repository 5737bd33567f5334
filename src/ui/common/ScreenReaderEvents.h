#pragma once

class QAccessibleEvent;

// What the screen reader is told of the widgets' changes, without the
// repeats that make a flood of one action. A screen reader such as Orca
// drops events, announcements among them, once many arrive at once; a
// view switch or a dialog alone used to send over a hundred:
//
// - Qt tells every descendant of a widget that is shown or hidden. Only the
//   widget whose own show or hide it is is told now, on the next turn of the
//   event loop: the screen reader knows what lies inside it. Nor is a widget
//   told hidden whose parent was hidden too by then, or told shown or hidden
//   that is back as it was.
// - A value is told at most every quarter of a second a widget, the last
//   one always (a progress bar steps many times a second).
// - A widget being built, never yet shown, is told no change of its name,
//   description, state or value: no screen reader has met it.
// - A widget's name and description are told once a turn of the event loop
//   and at most every quarter of a second, and only when they differ from
//   what was told last; a hidden widget's wait until it is shown again.
// - Many shows and hides in one turn of the event loop (a board's cells
//   coming back as its search is cleared) are told as one show of the
//   widget that holds them all; of many names and descriptions changed in
//   one turn only those of the keyboard's widget and its holders are told.
//   Windows, alerts, tooltips and menus are always told: a screen reader
//   speaks them wherever the keyboard is.
// - Qt tells a widget focused as it loses the keyboard: that is not told.
//
// Everything else (focus, selection, text, the announcements' notices, the
// cards of a list) goes on at once, in its order.
namespace ScreenReaderEvents {

// Puts the filter between the application and Qt's accessibility bridge;
// once per run, main thread. Further calls do nothing.
void install();

}  // namespace ScreenReaderEvents
