#!/usr/bin/python3 -IS
"""Test of the runner of the Windows test programs (wine-test-run).

    wine-test-run-test.py RUNNER

A stand-in for wine, first on PATH, runs programs that are small shell
scripts; each counts its runs. Only a run that ends with a failing status
and no output at all, or that writes nothing for its first seconds, is made
once more.
"""

import os
import re
import subprocess
import sys
import tempfile

FAKE_WINE = """#!/bin/sh
printf '%s\\n' "$WINEDEBUG" >"$(dirname "$1")/winedebug"
exec "$@"
"""

# name: (script body after counting the run, expected status, expected runs,
#        expected standard output, expected standard error without the note,
#        whether the runner notes a second run)
CASES = {
    "silent start failure once": (
        '[ "$runs" -eq 1 ] && exit 66\necho "out $*"\necho err >&2\nexit 0',
        0, 2, "out a b\n", "err\n", True),
    "silent start failure every time": ("exit 66", 66, 2, "", "", True),
    "66 after standard output": ("echo out\nexit 66", 66, 1, "out\n", "", False),
    "66 after standard error": ("echo err >&2\nexit 66", 66, 1, "", "err\n", False),
    "66 after a single byte": ("printf x\nexit 66", 66, 1, "x", "", False),
    "silent other failure once": (
        '[ "$runs" -eq 1 ] && exit 1\necho "out $*"\nexit 0', 0, 2, "out a b\n", "", True),
    "silent crash every time": ("kill -SEGV $$", 128 + 11, 2, "", "", True),
    "silent success": ("exit 0", 0, 1, "", "", False),
    "output then failure": ("echo out\necho err >&2\nexit 3", 3, 1, "out\n", "err\n", False),
    "silent hang at start once": (
        '[ "$runs" -eq 1 ] && exec sleep 300\necho "out $*"\nexit 0', 0, 2, "out a b\n", "", True),
    "silent hang at start every time": ("exec sleep 300", 128 + 9, 2, "", "", True),
    "silence after output": ("echo out\nsleep 4\nexit 5", 5, 1, "out\n", "", False),
}

NOTE = "running it once more"


def write_script(path, text):
    with open(path, "w") as script:
        script.write(text)
    os.chmod(path, 0o755)


def check(runner, folder, name, case):
    body, status, runs, out, err, noted = case
    program_folder = os.path.join(folder, name.replace(" ", "_"))
    os.mkdir(program_folder)
    program = os.path.join(program_folder, "program.exe")
    counter = os.path.join(program_folder, "runs")
    write_script(program, '#!/bin/sh\nruns=$(($(cat "%s" 2>/dev/null || echo 0) + 1))\n'
                          'echo "$runs" >"%s"\n%s\n' % (counter, counter, body))
    result = subprocess.run([runner, program, "a", "b"], capture_output=True, text=True, timeout=60)
    failures = []
    if result.returncode != status:
        failures.append("status %d, not %d" % (result.returncode, status))
    with open(counter) as count:
        made = int(count.read())
    if made != runs:
        failures.append("%d runs, not %d" % (made, runs))
    if result.stdout != out:
        failures.append("standard output %r, not %r" % (result.stdout, out))
    err_lines = result.stderr.splitlines(keepends=True)
    notes = [line for line in err_lines if NOTE in line]
    if len(notes) != (1 if noted else 0):
        failures.append("%d notes of a second run on standard error: %r" % (len(notes), result.stderr))
    elif noted and not re.search(r"exit code \d+ and no output|wrote nothing in 2 s", notes[0]):
        failures.append("the note does not name what happened: %r" % notes[0])
    if "".join(line for line in err_lines if NOTE not in line) != err:
        failures.append("standard error %r, not %r" % (result.stderr, err))
    with open(os.path.join(program_folder, "winedebug")) as setting:
        if setting.read() != "-all\n":
            failures.append("WINEDEBUG is not -all")
    return ["%s: %s" % (name, failure) for failure in failures]


def check_left_behind(runner, folder):
    """A process the program leaves behind (as wine may leave a wineserver)
    keeps the program's pipes open; the runner ends with the program all
    the same, its output passed on."""
    program = os.path.join(folder, "leaves_one_behind.exe")
    pid_file = os.path.join(folder, "left_behind")
    write_script(program, '#!/bin/sh\nsleep 300 &\necho $! >"%s"\necho out\nexit 0\n' % pid_file)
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
    if (result.returncode, result.stdout) != (0, "out\n"):
        failures.append("status %d, standard output %r" % (result.returncode, result.stdout))
    return ["process left behind: " + failure for failure in failures]


def check_server_gone(runner, folder):
    """A wineserver of the prefix (a session leader of that name, with the
    prefix in its environment) goes away while the program runs: a program
    that then waits for good is ended and run once more; one that ends with
    status 0 has run."""
    cases = {
        # name: (program after counting its run, seconds between looks at the
        #        server, expected status, runs, standard output, note)
        "server gone, program waits for good": (
            '[ "$runs" -eq 1 ] && { echo first; kill "$(cat "$server")"; exec sleep 300; }\n'
            'echo second\nexit 0', "0.5", 0, 2, "first\nsecond\n", True),
        "server gone, program ends well": (
            'echo only\nkill "$(cat "$server")"\nexit 0', "30", 0, 1, "only\n", False),
    }
    failures = []
    for name, (body, look, status, runs, out, noted) in cases.items():
        case_folder = os.path.join(folder, name.replace(" ", "_").replace(",", ""))
        os.mkdir(case_folder)
        server = os.path.join(case_folder, "wineserver")
        write_script(server, "#!/bin/sh\nwhile :; do sleep 1; done\n")
        pid_file = os.path.join(case_folder, "server_pid")
        counter = os.path.join(case_folder, "runs")
        program = os.path.join(case_folder, "program.exe")
        write_script(program, '#!/bin/sh\nserver="%s"\nruns=$(($(cat "%s" 2>/dev/null || echo 0) + 1))\n'
                              'echo "$runs" >"%s"\n%s\n' % (pid_file, counter, counter, body))
        env = dict(os.environ, WINEPREFIX=os.path.join(case_folder, "prefix"),
                   WINE_TEST_RUN_SERVER_LOOK_SECONDS=look)
        fake_server = subprocess.Popen([server], env=env, start_new_session=True)
        with open(pid_file, "w") as pid_text:
            pid_text.write("%d\n" % fake_server.pid)
        try:
            result = subprocess.run([runner, program], capture_output=True, text=True, env=env, timeout=60)
        except subprocess.TimeoutExpired:
            failures.append("%s: the runner waited for the program for good" % name)
            continue
        finally:
            fake_server.kill()
            fake_server.wait()
        with open(counter) as count:
            made = int(count.read())
        notes = [line for line in result.stderr.splitlines() if NOTE in line]
        if (result.returncode, made, result.stdout) != (status, runs, out):
            failures.append("%s: status %d, %d runs, standard output %r" %
                            (name, result.returncode, made, result.stdout))
        if len(notes) != (1 if noted else 0) or (noted and "wineserver" not in notes[0]):
            failures.append("%s: notes of a second run %r" % (name, notes))
    return failures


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
        failures += check_left_behind(runner, folder)
        failures += check_server_gone(runner, folder)
    for failure in failures:
        print(failure)
    print("%d of %d cases failed" % (len({f.split(":")[0] for f in failures}), len(CASES) + 3))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
