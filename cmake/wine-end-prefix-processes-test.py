#!/usr/bin/python3 -IS
"""Test of the end of what Wine left running in a prefix
(wine-end-prefix-processes).

    wine-end-prefix-processes-test.py TOOL

Copies of sleep under the names of Wine's images stand in for Wine's
processes. The tool, run by one of them, ends Wine's processes of the
prefix and nothing else: not other programs with the prefix in their
environment, not Wine's processes of another prefix, not its callers.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

# name: (image, its name on the command line (None: the image's), whether
#        the process has the prefix (else one that begins with it), whether
#        the tool ends it)
PROCESSES = {
    "Wine's loader of the prefix": ("wine64", None, True, True),
    "Wine's server of the prefix": ("wineserver64", None, True, True),
    "Wine's loader of another prefix": ("wine64", None, False, False),
    "a program of the prefix that is not Wine": ("sleep", None, True, False),
    "a program that names itself Wine's loader": ("sleep", "wine64", True, False),
}


def main(tool):
    tool = os.path.abspath(tool)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "prefix")
        for image in ("wine64", "wineserver64"):
            shutil.copy(shutil.which("sleep"), os.path.join(folder, image))
        processes = {}
        for name, (image, shown, same, _) in PROCESSES.items():
            path = shutil.which("sleep") if image == "sleep" else os.path.join(folder, image)
            env = dict(os.environ, WINEPREFIX=prefix if same else prefix + "-other")
            processes[name] = subprocess.Popen([shown or image, "300"], executable=path, env=env)
        # What a run piped into tee needs: its tee lives on and passes on all.
        env = dict(os.environ, WINEPREFIX=prefix)
        tee_out = os.path.join(folder, "tee-out")
        tee = subprocess.Popen(["tee", tee_out], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, env=env)
        # A caller of the tool with Wine's loader as its image: a shell under
        # that name.
        caller = os.path.join(folder, "caller", "wine64")
        os.mkdir(os.path.dirname(caller))
        shutil.copy(shutil.which("sh"), caller)
        try:
            ended = subprocess.run([caller, "-c", '"$@"; exit $?', "sh", tool, prefix],
                                   env=env, timeout=60)
            if ended.returncode != 0:
                failures.append("its caller of Wine's image: status %d" % ended.returncode)
            # A process that the tool ended has its SIGKILL as status, whatever
            # comes after; one it spared ends on this SIGTERM.
            for name, process in processes.items():
                if PROCESSES[name][3]:
                    process.wait(timeout=60)
                else:
                    process.terminate()
                    process.wait(timeout=60)
                expected = -signal.SIGKILL if PROCESSES[name][3] else -signal.SIGTERM
                if process.returncode != expected:
                    failures.append("%s: status %d, not %d" % (name, process.returncode,
                                                               expected))
            tee.communicate(b"passed\n", timeout=60)
            with open(tee_out) as written:
                if (tee.returncode, written.read()) != (0, "passed\n"):
                    failures.append("a tee of the prefix: status %d" % tee.returncode)
        finally:
            for process in [*processes.values(), tee]:
                if process.poll() is None:
                    process.kill()
                    process.wait()
    for failure in failures:
        print(failure)
    print("%d of %d cases failed" % (len(failures), len(PROCESSES) + 2))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
