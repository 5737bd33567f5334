#pragma once

class QThreadPool;

// The pool for the application's long work: reads, parses and builds of a
// whole board that may run for a large part of a second. Not Qt's global
// pool: the raster engine splits large fills and blends into jobs on the
// global pool and waits for them on the drawing thread, so long work there
// holds up the window's paints (a progress bar's, a card's) until it ends.
// As many threads as processors; a thread of it that waits for other work
// lends its place (releaseThread/reserveThread) as on any pool.
QThreadPool* longWorkPool();
