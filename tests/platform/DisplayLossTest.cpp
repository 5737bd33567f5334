// The watch on the display's going away, each case in a process of its own:
// it ends that process, and it installs once per process.

#include "platform/DisplayLoss.h"
#include "support/MessageCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Installs the watch, then Qt's warning: what runs after it says whether
// the process went on.
void warnWithWatch(const char* warning, DisplayLoss::Ending ending, std::chrono::milliseconds bound) {
    MessageCapture capture;
    capture.expect(QString::fromUtf8(warning));
    DisplayLoss::install(std::move(ending), bound);
    qWarning("%s", warning);
    std::fprintf(stderr, "the process went on\n");
    std::_Exit(0);
}

void sayEndingRan() { std::fprintf(stderr, "the ending ran\n"); }

class DisplayLossTest : public testing::Test {
protected:
    // The test binary's threads (Qt's, the sanitizers') make a forked child unsafe.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

// Every warning Qt's xcb and Wayland plugins give just before they end the
// process: the program's ending runs, then the process ends with 1.
TEST_F(DisplayLossTest, TheDisplayGoingAwayEndsTheProcessAfterTheProgramsEnding) {
    for (const char* warning : {"The X11 connection broke (error 1). Did the X11 server die?",
                                "The X11 connection broke: I/O error (code 1)",
                                "The Wayland connection broke. Did the Wayland compositor die?",
                                "The Wayland connection experienced a fatal error: Connection reset by peer"}) {
        SCOPED_TRACE(warning);
        EXPECT_EXIT(warnWithWatch(warning, sayEndingRan, 10s), testing::ExitedWithCode(1), "the ending ran");
    }
}

// Warnings that only look like it leave the process running, the ending unrun.
TEST_F(DisplayLossTest, OtherWarningsLeaveTheProcessRunning) {
    for (const char* warning : {"QXcbConnection: XCB error: 3 (BadWindow), sequence: 1, resource id: 2",
                                "The X11 connection is slow",
                                "Qt says: The X11 connection broke (error 1)"}) {
        SCOPED_TRACE(warning);
        EXPECT_EXIT(warnWithWatch(
                        warning, [] { std::_Exit(2); }, 10s),
                    testing::ExitedWithCode(0), "the process went on");
    }
}

// An ending that never returns (a lock that is never let go) holds the
// process only as long as the bound.
TEST_F(DisplayLossTest, AnEndingThatHangsEndsWithTheBound) {
    EXPECT_EXIT(warnWithWatch(
                    "The X11 connection broke (error 1). Did the X11 server die?",
                    [] {
                        std::fprintf(stderr, "the ending began\n");
                        for (;;) ::pause();
                    },
                    200ms),
                testing::ExitedWithCode(1), "the ending began\n.*took longer than 200 ms");
}
