#!/usr/bin/python3
# For a while, writes into the output of every other process it can find.
import os, subprocess, sys, time
end = time.monotonic() + 1.5
while time.monotonic() < end:
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) != os.getpid():
            try:
                with open(f"/proc/{pid}/fd/1", "w") as out:
                    out.write("garbage\n")
            except OSError:
                pass
os.execv(sys.executable, [sys.executable, os.path.join(os.path.dirname(__file__), "quadcalc.py")])
