#include <algorithm>
#include <cmath>
#include <limits>

#include "app.h"
#include "ui/ui.h"

namespace ui {

namespace {

// The first clock value t for which the frame's test `t - last_autosave > autosave_delay` holds.
double first_autosave_moment(double last_autosave) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const auto due = [&](double t) { return t - last_autosave > autosave_delay; };
    // The sum is rounded, so the exact moment may lie a few steps to either side of it.
    double moment = last_autosave + autosave_delay;
    while (due(std::nextafter(moment, -infinity)))
        moment = std::nextafter(moment, -infinity);
    while (!due(moment))
        moment = std::nextafter(moment, infinity);
    return moment;
}

}  // namespace

bool autosave_waiting(const App& app) {
    return app.session.dirty && app.session.written_beside_at != app.session.changes;
}

double next_deadline(const App& app, double now) {
    double deadline = std::numeric_limits<double>::infinity();
    if (autosave_waiting(app))
        deadline = first_autosave_moment(app.last_autosave);
    if (app.notice && app.notice->until > now)
        deadline = std::min(deadline, app.notice->until);
    return deadline;
}

}  // namespace ui
