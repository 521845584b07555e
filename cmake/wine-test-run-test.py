#!/usr/bin/python3 -IS
"""Test of the runner of the Windows test programs (wine-test-run).

    wine-test-run-test.py RUNNER

A stand-in for wine, first on PATH, runs programs that are small shell
scripts; each counts its runs. A run is made once more only when it ends
with a failing status and no output at all, writes nothing for its first
seconds, loses a wineserver of its prefix (one up at its start or one its
own wine started), or, being a test run and not a listing, ends with
status 0 without a clean passed summary; a second run that does the last
is failed.
"""

import collections
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

FAKE_WINE = """#!/bin/sh
printf '%s\\n' "$WINEDEBUG" >"$(dirname "$1")/winedebug"
exec "$@"
"""

PASS = 'echo "[  PASSED  ] 1 test."'
SUMMARY = "[  PASSED  ] 1 test.\n"
# What a gtest program whose test failed writes, before its status 1.
FAIL = 'echo "[  FAILED  ] T.t (0 ms)"\necho "[  PASSED  ] 0 tests."'
FAILURE = "[  FAILED  ] T.t (0 ms)\n[  PASSED  ] 0 tests.\n"

# What runner_looked writes.
LOOKED = "looking\nlooked\n"
NO_SUMMARY = 'without the passed summary "[  PASSED  ]"'
FAILED_MARKER = 'says "[  FAILED  ]"'

# body: the program after counting its run ($runs); with `look`, the runner
# looks at the prefix's wineservers every `look` seconds, and a fake one runs
# from the start (`server_up`) or once the program starts it with
# start_server; the program can end it with end_server.
# note: what the one note of a second run names (None: no second run);
# verdict: what the one line that fails a status 0 names (None: no such line).
Case = collections.namedtuple(
    "Case", "body status runs out err note verdict arguments look server_up",
    defaults=("", None, None, ("a", "b"), None, True))

CASES = {
    "silent start failure once": Case(
        '[ "$runs" -eq 1 ] && exit 66\necho "out $*"\necho err >&2\n' + PASS,
        0, 2, "out a b\n" + SUMMARY, "err\n", note="exit code 66 and no output"),
    "silent start failure every time": Case(
        "exit 66", 66, 2, "", note="exit code 66 and no output"),
    "66 after standard output": Case("echo out\nexit 66", 66, 1, "out\n"),
    "66 after standard error": Case("echo err >&2\nexit 66", 66, 1, "", "err\n"),
    "66 after a single byte": Case("printf x\nexit 66", 66, 1, "x"),
    "silent other failure once": Case(
        '[ "$runs" -eq 1 ] && exit 1\necho "out $*"\n' + PASS,
        0, 2, "out a b\n" + SUMMARY, note="exit code 1 and no output"),
    "silent crash every time": Case(
        "kill -SEGV $$", 128 + 11, 2, "", note="exit code 139 and no output"),
    "output then failure": Case("echo out\necho err >&2\nexit 3", 3, 1, "out\n", "err\n"),
    "silent hang at start once": Case(
        '[ "$runs" -eq 1 ] && exec sleep 300\necho "out $*"\n' + PASS,
        0, 2, "out a b\n" + SUMMARY, note="wrote nothing in 2 s"),
    "silent hang at start every time": Case(
        "exec sleep 300", 128 + 9, 2, "", note="wrote nothing in 2 s"),
    "silence after output": Case("echo out\nsleep 4\nexit 5", 5, 1, "out\n"),
    # Wine ends a program with status 0 when the server has gone.
    "status 0 and no output every time": Case(
        "exit 0", 1, 2, "", note=NO_SUMMARY, verdict=NO_SUMMARY),
    "status 0 without summary once": Case(
        'echo "out $*"\n[ "$runs" -eq 1 ] && exit 0\n' + PASS,
        0, 2, "out a b\nout a b\n" + SUMMARY, note=NO_SUMMARY),
    "status 0 after a failure once": Case(
        FAIL + '\n[ "$runs" -eq 1 ] && exit 0\nexit 1', 1, 2, FAILURE * 2, note=FAILED_MARKER),
    "status 0 after a failure every time": Case(
        FAIL + "\nexit 0", 1, 2, FAILURE * 2, note=FAILED_MARKER, verdict=FAILED_MARKER),
    "listing with status 0": Case(
        'echo "T."\necho "  t"', 0, 1, "T.\n  t\n",
        arguments=("--gtest_list_tests", "--gtest_filter=-U.*")),
    "server gone, program waits for good": Case(
        '[ "$runs" -eq 1 ] && { echo first; end_server; exec sleep 300; }\n'
        'echo second\n' + PASS, 0, 2, "first\nsecond\n" + SUMMARY, note="wineserver", look="0.5"),
    # The runner looks only after the program's end.
    "server gone, program ends well": Case(
        'echo only\n' + PASS + '\n[ "$runs" -eq 1 ] && end_server\nexit 0',
        0, 2, ("only\n" + SUMMARY) * 2, note="wineserver", look="30"),
    "server gone, program ends 0 without summary every time": Case(
        'echo only\n[ "$runs" -eq 1 ] && end_server\nexit 0',
        1, 2, "only\nonly\n", note="wineserver", verdict=NO_SUMMARY, look="30"),
    # With no server up, a program's own wine starts one (on a second run
    # too, and that one stays up).
    "server started by the program stays up": Case(
        "start_server\nrunner_looked\n" + PASS, 0, 1, LOOKED + SUMMARY, look="0",
        server_up=False),
    "server started by the program gone, program ends well": Case(
        "start_server\nrunner_looked\n" + PASS + '\n[ "$runs" -eq 1 ] && end_server\nexit 0',
        0, 2, (LOOKED + SUMMARY) * 2, note="wineserver", look="0", server_up=False),
    "server started by the program gone, program waits for good": Case(
        'start_server\nrunner_looked\n[ "$runs" -eq 1 ] && { end_server; exec sleep 300; }\n'
        + PASS, 0, 2, LOOKED * 2 + SUMMARY, note="wineserver", look="0", server_up=False),
}

# name: (what the program writes first, what it writes once the runner has
#        passed that on, expected status, expected runs)
SPLIT_CASES = {
    "passed summary split between reads": ("[  PAS", "SED  ] 1 test.\n", 0, 1),
    "failure marker split between reads": (
        "[  PASSED  ] 0 tests.\n[  FAI", "LED  ] 1 test, listed below:\n", 1, 2),
}

NOTE = "running it once more"


def write_script(path, text):
    with open(path, "w") as script:
        script.write(text)
    os.chmod(path, 0o755)


# Wine ends a program for a lost server only once the server has gone: the
# program waits until its kill has ended the fake one (a zombie has). A
# server that a program's wine starts leads a session of its own, its streams
# away from the program's. With look "0" the runner looks at the servers at
# every turn of its loop and reads a stream once a turn: once it has read a
# line written after it read the one before (the pipe held nothing more), it
# has looked since that one was written.
PROGRAM = """#!/bin/sh
start_server() {
    setsid "%(server)s" </dev/null >/dev/null 2>&1 &
    echo $! >"%(server_pid)s"
}
read_by_runner() {
    "%(python)s" -c 'import fcntl, struct, termios, time
while struct.unpack("i", fcntl.ioctl(1, termios.FIONREAD, bytes(4)))[0]:
    time.sleep(0.02)'
}
runner_looked() {
    echo looking
    read_by_runner
    echo looked
    read_by_runner
}
end_server() {
    pid=$(cat "%(server_pid)s")
    kill "$pid"
    while state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1) &&
          [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]; do
        sleep 0.05
    done
}
runs=$(($(cat "%(runs)s" 2>/dev/null || echo 0) + 1))
echo "$runs" >"%(runs)s"
%(body)s
"""


def write_program(folder, body):
    """A program in `folder` that counts its runs in the file "runs" there;
    gives its path."""
    program = os.path.join(folder, "program.exe")
    write_script(program, PROGRAM % dict(
        server=os.path.join(folder, "wineserver"), server_pid=os.path.join(folder, "server_pid"),
        python=sys.executable, runs=os.path.join(folder, "runs"), body=body))
    return program


def runs_of(folder):
    with open(os.path.join(folder, "runs")) as count:
        return int(count.read())


def end_started_server(folder):
    """Ends the fake server that the program in `folder` started, if it is
    still up (its process id is not yet another's)."""
    try:
        with open(os.path.join(folder, "server_pid")) as pid_text:
            pid = int(pid_text.read())
        with open("/proc/%d/comm" % pid) as comm:
            if comm.read() == "wineserver\n":
                os.kill(pid, signal.SIGKILL)
    except (FileNotFoundError, ProcessLookupError):
        pass


def check(runner, folder, name, case):
    program_folder = os.path.join(folder, name.replace(" ", "_").replace(",", ""))
    os.mkdir(program_folder)
    program = write_program(program_folder, case.body)
    env = dict(os.environ)
    fake_server = None
    if case.look:
        server = os.path.join(program_folder, "wineserver")
        write_script(server, "#!/bin/sh\nwhile :; do sleep 1; done\n")
        env.update(WINEPREFIX=os.path.join(program_folder, "prefix"),
                   WINE_TEST_RUN_SERVER_LOOK_SECONDS=case.look)
        if case.server_up:
            fake_server = subprocess.Popen([server], env=env, start_new_session=True)
            with open(os.path.join(program_folder, "server_pid"), "w") as pid_text:
                pid_text.write("%d\n" % fake_server.pid)
    try:
        result = subprocess.run([runner, program, *case.arguments], capture_output=True, text=True,
                                env=env, timeout=60)
    except subprocess.TimeoutExpired:
        return ["%s: the runner waited for the program for good" % name]
    finally:
        if fake_server:
            fake_server.kill()
            fake_server.wait()
        elif case.look:
            end_started_server(program_folder)
    failures = []
    if result.returncode != case.status:
        failures.append("status %d, not %d" % (result.returncode, case.status))
    made = runs_of(program_folder)
    if made != case.runs:
        failures.append("%d runs, not %d" % (made, case.runs))
    if result.stdout != case.out:
        failures.append("standard output %r, not %r" % (result.stdout, case.out))
    err_lines = result.stderr.splitlines(keepends=True)
    own_lines = [line for line in err_lines if line.startswith("wine-test-run: ")]
    notes = [line for line in own_lines if NOTE in line]
    verdicts = [line for line in own_lines if NOTE not in line]
    for kind, lines, expected in (("notes of a second run", notes, case.note),
                                  ("lines that fail a status 0", verdicts, case.verdict)):
        if len(lines) != (1 if expected else 0):
            failures.append("%d %s on standard error: %r" % (len(lines), kind, result.stderr))
        elif expected and expected not in lines[0]:
            failures.append("the line does not name what happened (%s): %r" % (expected, lines[0]))
    if "".join(line for line in err_lines if line not in own_lines) != case.err:
        failures.append("standard error %r, not %r" % (result.stderr, case.err))
    with open(os.path.join(program_folder, "winedebug")) as setting:
        if setting.read() != "-all\n":
            failures.append("WINEDEBUG is not -all")
    return ["%s: %s" % (name, failure) for failure in failures]


def check_split(runner, folder, name, first, rest, status, runs):
    """A marker split between two reads of the output is found all the same:
    the program writes its rest only once the runner has passed its first
    part on (on its second run, at once)."""
    program_folder = os.path.join(folder, name.replace(" ", "_"))
    os.mkdir(program_folder)
    go = os.path.join(program_folder, "go")
    program = write_program(program_folder, 'printf "%%s" "%s"\nwhile [ ! -e "%s" ]; do sleep 0.05; done\n'
                                            'printf "%%s" "%s"\nexit 0' % (first, go, rest))
    process = subprocess.Popen([runner, program], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seen = b""
    deadline = time.monotonic() + 60
    while first.encode() not in seen and time.monotonic() < deadline:
        if not select.select([process.stdout], [], [], max(0, deadline - time.monotonic()))[0]:
            break
        data = os.read(process.stdout.fileno(), 65536)
        if not data:
            break
        seen += data
    open(go, "w").close()
    try:
        out, _ = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        return ["%s: the runner waited for the program for good" % name]
    failures = []
    if first.encode() not in seen:
        failures.append("the runner did not pass on %r as it came" % first)
    made = runs_of(program_folder)
    if (process.returncode, made) != (status, runs):
        failures.append("status %d, %d runs, not %d, %d" % (process.returncode, made, status, runs))
    if seen + out != ((first + rest) * made).encode():
        failures.append("standard output %r" % (seen + out))
    return ["%s: %s" % (name, failure) for failure in failures]


def check_left_behind(runner, folder):
    """A process the program leaves behind (as wine may leave a wineserver)
    keeps the program's pipes open; the runner ends with the program all
    the same, its output passed on."""
    program = os.path.join(folder, "leaves_one_behind.exe")
    pid_file = os.path.join(folder, "left_behind")
    write_script(program, '#!/bin/sh\nsleep 300 &\necho $! >"%s"\n%s\nexit 0\n' % (pid_file, PASS))
    result = subprocess.run([runner, program], capture_output=True, text=True, timeout=200)
    with open(pid_file) as pid_text:
        pid = int(pid_text.read())
    try:
        os.kill(pid, 0)
        still_running = True
    except ProcessLookupError:
        still_running = False
    if still_running:
        os.kill(pid, 9)
    failures = []
    if not still_running:
        failures.append("the runner waited for the process left behind")
    if (result.returncode, result.stdout) != (0, SUMMARY):
        failures.append("status %d, standard output %r" % (result.returncode, result.stdout))
    return ["process left behind: " + failure for failure in failures]


def main(runner):
    runner = os.path.abspath(runner)
    with tempfile.TemporaryDirectory() as folder:
        tools = os.path.join(folder, "tools")
        os.mkdir(tools)
        write_script(os.path.join(tools, "wine"), FAKE_WINE)
        os.environ["PATH"] = tools + os.pathsep + os.environ.get("PATH", "")
        os.environ["WINEDEBUG"] = "+all"
        os.environ["WINE_TEST_RUN_START_SECONDS"] = "2"
        failures = []
        for name, case in CASES.items():
            failures += check(runner, folder, name, case)
        for name, case in SPLIT_CASES.items():
            failures += check_split(runner, folder, name, *case)
        failures += check_left_behind(runner, folder)
    for failure in failures:
        print(failure)
    print("%d of %d cases failed" % (len({f.split(":")[0] for f in failures}),
                                     len(CASES) + len(SPLIT_CASES) + 1))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
