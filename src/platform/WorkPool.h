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

// The pool for work that nothing waits for soon, such as a cache kept for
// the next start: one thread, which runs it at the lowest processor priority
// (runInBackground), so it takes a processor only when the start's own work
// leaves one free. A quit waits for it as for the long work.
QThreadPool* backgroundWorkPool();

// What the background pool runs calls this first: on the pool's own thread
// it lowers that thread's processor priority for good (a thread may not
// raise it again); on any other thread, such as one that waits for the work
// and so runs it itself, it does nothing.
void runInBackground();
