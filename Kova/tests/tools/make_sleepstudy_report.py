#!/usr/bin/env python3
"""Writes a synthetic sleep-study XML report of any length, deterministically.

The report follows one laptop user: working days with nights idle 6 to 9
hours, later weekends, days off, short breaks during the day, maintenance
wakes at night, a few days powered off, a stretch without data, charging on
AC with a slowly wearing battery, and a closing "Report Generated" entry.
The same arguments always give the same bytes.

    make_sleepstudy_report.py --days 28 --end 2021-05-29T09:30:00 -o out.xml
"""

import argparse
import datetime as dt
import sys

NAMESPACE = "http://schemas.microsoft.com/sleepstudy/2012"
TICKS_PER_SECOND = 10_000_000

USER_LIGHT_REASONS = ["Input Keyboard", "Input Mouse", "Input Touchpad", "Power Button",
                      "Lid", "Fingerprint", "Human Presence Detected"]
OTHER_REASONS = ["Timer", "Network Activity", "PDC Phase", "Battery Threshold",
                 "Scheduled Task", "Audio Device"]


class Rng:
    """64-bit linear congruential generator: stable across Python versions."""

    def __init__(self, seed):
        self.state = (seed * 6364136223846793005 + 1442695040888963407) & (2**64 - 1)

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & (2**64 - 1)
        return self.state >> 33

    def uniform(self, low, high):
        return low + (high - low) * (self.next() / float(1 << 31))

    def int(self, low, high):
        """Whole number in [low, high]."""
        return low + self.next() % (high - low + 1)

    def chance(self, p):
        return self.uniform(0.0, 1.0) < p

    def pick(self, items):
        return items[self.next() % len(items)]


class Segment:
    def __init__(self, start, seconds, kind, reason, ac):
        self.start = start          # datetime
        self.seconds = seconds      # whole seconds
        self.kind = kind            # state name, or None for missing data
        self.reason = reason
        self.ac = ac

    @property
    def end(self):
        return self.start + dt.timedelta(seconds=self.seconds)


def hours(h):
    return int(h * 3600)


def plan_day(rng, day, wake, bedtime, day_off, segments):
    """Awake part of one day, from wake to bedtime, appended to segments."""
    t = wake
    at_desk = day.weekday() < 5 and not day_off
    long_idle_done = False
    while t < bedtime:
        active = min(hours(rng.uniform(0.5, 2.5)), int((bedtime - t).total_seconds()))
        segments.append(Segment(t, active, "Active", "NA", rng.chance(0.6 if at_desk else 0.25)))
        t += dt.timedelta(seconds=active)
        left = int((bedtime - t).total_seconds())
        if left < 1800:
            # too short for a break: stay active until bedtime
            segments[-1].seconds += left
            t = bedtime
            break
        if day_off and not long_idle_done and t.hour >= 10:
            # away for most of the day: one long idle period
            idle = min(hours(rng.uniform(4, 8)), left - 900)
            segments.append(Segment(t, idle, "Modern Standby", rng.pick(["Lid", "Power Button"]),
                                    rng.chance(0.3)))
            long_idle_done = True
        elif rng.chance(0.25):
            idle = min(hours(rng.uniform(0.6, 1.4)), left - 900)
            segments.append(Segment(t, idle, rng.pick(["Sleep", "Modern Standby"]),
                                    rng.pick(["Lid", "Power Button", "Input Keyboard"]),
                                    at_desk))
        else:
            idle = min(rng.int(300, 1800), left - 900)
            segments.append(Segment(t, idle, "Screen Off",
                                    rng.pick(["Input Mouse", "Input Keyboard", "Input Touchpad"]),
                                    at_desk))
        t += dt.timedelta(seconds=idle)
    return t


def plan_night(rng, start, length, segments):
    """Idle night from start for length seconds, with maintenance wakes."""
    ac = rng.chance(0.8)
    end = start + dt.timedelta(seconds=length)
    t = start
    style = rng.int(0, 9)
    if style == 0:
        # powered off for the night
        kind = rng.pick(["Shutdown", "Shutdown (Hybrid)"])
        segments.append(Segment(t, length, kind, rng.pick(["Power Button", "----"]), ac))
        return end
    if style == 1:
        # standby until the hibernate budget runs out, then hibernate
        first = hours(rng.uniform(1.5, 3))
        segments.append(Segment(t, first, "Modern Standby", "Hibernate Budget", ac))
        t += dt.timedelta(seconds=first)
        segments.append(Segment(t, int((end - t).total_seconds()), "Hibernate",
                                rng.pick(["Unknown", "Power Button"]), ac))
        return end
    while True:
        left = int((end - t).total_seconds())
        piece = hours(rng.uniform(1, 3.5))
        if piece >= left - 120:
            segments.append(Segment(t, left, "Modern Standby", rng.pick(USER_LIGHT_REASONS), ac))
            return end
        segments.append(Segment(t, piece, "Modern Standby", rng.pick(OTHER_REASONS), ac))
        t += dt.timedelta(seconds=piece)
        if style == 2:
            # the user got up for a while: this splits the night
            wake = rng.int(300, 900)
            style = 3
        else:
            wake = rng.int(15, 60)
        segments.append(Segment(t, wake, "Active", "NA", ac))
        t += dt.timedelta(seconds=wake)


def plan(rng, first_day, last_day):
    segments = []
    day = first_day - dt.timedelta(days=1)
    # the night before the first day
    t = dt.datetime.combine(day, dt.time(23, 0))
    next_vacation = first_day + dt.timedelta(days=rng.int(14, 24))
    data_gap_done = False
    while day <= last_day:
        weekend_eve = day.weekday() in (4, 5)   # Friday and Saturday nights
        bedtime_hours = rng.uniform(23.5, 25.5) if weekend_eve else rng.uniform(22.3, 24.3)
        bedtime = dt.datetime.combine(day, dt.time()) + dt.timedelta(seconds=hours(bedtime_hours))
        if bedtime <= t:
            bedtime = t + dt.timedelta(hours=2)
        if day >= first_day and t < bedtime:
            day_off = day.weekday() < 5 and rng.chance(0.07)
            t = plan_day(rng, day, t, bedtime, day_off, segments)
        nxt = day + dt.timedelta(days=1)
        if nxt >= next_vacation and nxt + dt.timedelta(days=6) < last_day:
            off_days = rng.int(2, 5)
            wake = dt.datetime.combine(nxt + dt.timedelta(days=off_days), dt.time()) \
                + dt.timedelta(seconds=hours(rng.uniform(9, 11)))
            segments.append(Segment(t, int((wake - t).total_seconds()), "Shutdown",
                                    "Power Button", False))
            t = wake
            day = nxt + dt.timedelta(days=off_days)
            next_vacation = day + dt.timedelta(days=rng.int(35, 60))
            continue
        if not data_gap_done and (nxt - first_day).days == 60 and nxt + dt.timedelta(days=6) < last_day:
            # nothing recorded for three days
            wake = dt.datetime.combine(nxt + dt.timedelta(days=3), dt.time(8, 0))
            segments.append(Segment(t, int((wake - t).total_seconds()), None, "", False))
            t = wake
            day = nxt + dt.timedelta(days=3)
            data_gap_done = True
            continue
        weekend_morning = nxt.weekday() >= 5
        length = hours(rng.uniform(6, 9)) + (hours(1) if weekend_morning else 0)
        t = plan_night(rng, max(t, bedtime), length, segments)
        day = nxt
    return segments


def clip(segments, begin, end):
    out = []
    for s in segments:
        if s.end <= begin or s.start >= end:
            continue
        start = max(s.start, begin)
        stop = min(s.end, end)
        out.append(Segment(start, int((stop - start).total_seconds()), s.kind, s.reason, s.ac))
    return out


def stamp(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S")


def render(rng, segments, report_time, origin):
    first = segments[0].start.date() if segments else report_time.date()
    design = 56000
    capacity = int(design * 0.7)
    recent, os_states, scenarios = [], [], []
    for s in segments:
        age_days = (s.start.date() - first).days
        full = int(design * (0.97 - 0.0002 * age_days))
        if s.kind is None:
            capacity = full  # charged while nothing was recorded
            continue
        minutes = s.seconds / 60.0
        entry = min(capacity, full)
        if s.ac:
            gain = rng.uniform(280, 460) * minutes if s.kind != "Active" else 60 * minutes
            leave = min(full, int(entry + gain))
            if s.kind != "Active" and rng.chance(0.004):
                entry = int(full * 1.01)  # after a recalibration the gauge reads above full
                leave = entry
        else:
            drain = rng.uniform(40, 90) * minutes if s.kind == "Active" else rng.uniform(0.5, 3) * minutes
            leave = max(int(full * 0.04), int(entry - drain))
        capacity = leave
        discharge = entry - leave
        written_discharge = 0 if rng.chance(0.15) else discharge
        ticks = s.seconds * TICKS_PER_SECOND + (rng.int(0, TICKS_PER_SECOND - 1) if s.seconds else 0)
        common = f'LocalTimestamp="{stamp(s.start)}" Duration="{ticks}" Type="{s.kind}"'
        power = (f'Ac="{1 if s.ac else 0}" Discharge="{written_discharge}" '
                 f'EntryRemainingCapacity="{entry}" ExitRemainingCapacity="{leave}" '
                 f'ExitFullCapacity="{full}"')
        reason = "" if s.kind == "Active" else f' ExitReason="{s.reason}"'
        recent.append(f'    <RecentUsageInstance {common}{reason} {power}/>')
        if s.kind in ("Hibernate", "Shutdown", "Shutdown (Hybrid)"):
            os_power = (f'Ac="{1 if s.ac else 0}" EntryRemainingCapacity="{entry}" '
                        f'ExitRemainingCapacity="{leave}" ExitFullCapacity="{full}"')
            os_states.append(f'    <OsStateInstance {common} ExitReason="{s.reason}" {os_power}/>')
        elif s.kind == "Modern Standby" and s.seconds >= 1800:
            drips = rng.int(80, 99)
            scenarios.append(f'    <ScenarioInstance {common} CsExitReason="{s.reason}" {power}>\n'
                             f'      <Drips Software="{drips}" Hardware="{drips - rng.int(0, 5)}"/>\n'
                             f'    </ScenarioInstance>')
    last_full = int(design * (0.97 - 0.0002 * (report_time.date() - first).days))
    recent.append(f'    <RecentUsageInstance LocalTimestamp="{stamp(report_time)}" Duration="0" '
                  f'Type="Report Generated" ExitReason="----" Ac="1" Discharge="0" '
                  f'EntryRemainingCapacity="{min(capacity, last_full)}" '
                  f'ExitRemainingCapacity="{min(capacity, last_full)}" ExitFullCapacity="{last_full}"/>')
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<!-- synthetic report: {origin} -->',
             f'<SleepStudy xmlns="{NAMESPACE}" ReportVersion="1">',
             f'  <SystemInformation ComputerName="TEST-LAPTOP" LocalReportTime="{stamp(report_time)}"/>',
             f'  <Batteries><Battery Id="BAT0" DesignCapacity="{design}"/></Batteries>',
             '  <RecentUsage>', *recent, '  </RecentUsage>',
             '  <OsStates>', *os_states, '  </OsStates>',
             '  <ScenarioInstances>', *scenarios, '  </ScenarioInstances>',
             '</SleepStudy>', '']
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--days", type=int, default=28)
    parser.add_argument("--end", default="2021-05-29T09:30:00",
                        help="time of the closing 'Report Generated' entry")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args(argv)
    if args.days < 1:
        parser.error("--days must be at least 1")
    report_time = dt.datetime.strptime(args.end, "%Y-%m-%dT%H:%M:%S")
    begin = dt.datetime.combine(report_time.date() - dt.timedelta(days=args.days), dt.time())
    rng = Rng(args.seed)
    segments = clip(plan(rng, begin.date(), report_time.date()), begin, report_time)
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        origin = f"make_sleepstudy_report.py days={args.days} end={args.end} seed={args.seed}"
        out.write(render(rng, segments, report_time, origin))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
