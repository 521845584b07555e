#pragma once
// Wall-clock reading in the local time zone, as log time stamps need it.

namespace kova {

struct LocalClockReading {
    int year = 0;
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;  // 0..999
};

// The current local date and time, to the millisecond. Safe to call from
// any thread.
LocalClockReading local_clock_now();

}  // namespace kova
