#pragma once

#include <QElapsedTimer>

// What the engine does between rows when its caller gives nothing else: the
// thread's pending events are processed at the first call and then once
// EveryMs have passed since the last time. A window on that thread then
// repaints and takes a click as often as a person can see it, while a row
// costs a look at the clock instead of a pass through the event loop.
class TEventsAtHumanRate {
public:
    static constexpr int EveryMs = 15;

    void operator()();

private:
    QElapsedTimer processed_;
};
