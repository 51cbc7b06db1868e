#!/usr/bin/python3
# Holds 400 MiB, every page written.
import time
hog = b"x" * (400 << 20)
time.sleep(30)
