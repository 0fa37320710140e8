/*
 * Checks the moment at which next_deadline asks for another frame, given unsaved changes, a
 * notice, both or neither. Time is passed in as plain numbers, so each case is exact and waits for
 * no clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app.h"
#include "ui/ui.h"

namespace ui {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The frame's own test for an automatic save.
bool autosave_due(const App& app, double now) {
    // Strictly greater: a frame exactly autosave_delay after the last attempt does not save yet.
    return now - app.last_autosave > autosave_delay;
}

TEST(NextDeadline, NothingPendingMeansNoDeadline) {
    App app;
    EXPECT_EQ(next_deadline(app, 10.0), infinity);
}

TEST(NextDeadline, DirtyGivesTheFirstMomentTheFrameSaves) {
    for (const double last : {0.0, 0.1, 0.7, 1234.567, 1e6 + 0.3, 86400.0 * 30 + 0.123456789}) {
        App app;
        app.session.dirty = true;
        app.last_autosave = last;
        const double deadline = next_deadline(app, last);
        EXPECT_TRUE(autosave_due(app, deadline)) << last;
        // The nearest double below the deadline must not be due, so a deadline even one step late
        // fails here. The large values of last make rounding in the sum matter.
        EXPECT_FALSE(autosave_due(app, std::nextafter(deadline, -infinity))) << last;
    }
}

TEST(NextDeadline, DirtyLongAfterTheLastAttemptIsAlreadyDue) {
    App app;
    app.session.dirty = true;
    app.last_autosave = 2.0;
    EXPECT_LT(next_deadline(app, 100.0), 100.0);  // the loop runs a frame at once
}

TEST(NextDeadline, NoticeCountsOnlyWhileItIsInTheFuture) {
    App app;
    app.notice = Notice{"Сохранено", 5.0};
    EXPECT_EQ(next_deadline(app, 4.0), 5.0);
    EXPECT_EQ(next_deadline(app, 5.0), infinity);  // hidden from the frame whose now is until
    EXPECT_EQ(next_deadline(app, 6.0), infinity);
}

TEST(NextDeadline, EarlierOfAutosaveAndNoticeWins) {
    App app;
    app.session.dirty = true;
    app.last_autosave = 1.0;
    app.notice = Notice{"Сохранено", 4.5};
    // Near rather than equal, since the deadline lies just past 1.0 plus the delay; the notice at
    // 4.5 loses, then wins at 2.0.
    EXPECT_NEAR(next_deadline(app, 1.0), 2.5, 1e-12);
    app.notice->until = 2.0;
    EXPECT_EQ(next_deadline(app, 1.0), 2.0);
}

}  // namespace

}  // namespace ui
