import os
import sys

# One byte at a time, straight from the descriptor, so that nothing typed
# after what a read needs is taken; output flushed before every read.
out = sys.stdout.buffer
good = True
back = b""


def get():
    global back
    if back:
        c, back = back, b""
        return c
    return os.read(0, 1)


def read_int(old):
    """A whole number as the C++ stream reads one: 0x for hexadecimal, 0 for
    octal, at most 15 characters, clamped to 32 bits; old when nothing is read."""
    global good, back
    if not good:
        return old
    out.flush()
    c = get()
    while c and c in b" \t\n\r\v\f":
        c = get()
    if not c:
        good = False
        return old
    text, digits, base = b"", 0, 10
    if c in b"+-":
        text, c = c, get()
    if c == b"0":
        text, digits, base, c = text + c, 1, 8, get()
        if c and c in b"xX":
            text, digits, base, c = text + c, 0, 16, get()
    allowed = {8: b"01234567", 10: b"0123456789", 16: b"0123456789abcdefABCDEF"}[base]
    while len(text) < 15 and c and c in allowed:
        text, digits, c = text + c, digits + 1, get()
    if c:
        back = c
    else:
        good = False
    if digits == 0:
        good = False
        return 0
    value = int(text, 0) if base != 8 else int(text, 8)
    return max(-2**31, min(value, 2**31 - 1))


def wrap(value):
    return (value + 2**31) % 2**32 - 2**31


def say(text):
    out.write(text.encode("latin-1"))


say("student grade and attempt \n")
grade = read_int(0)
attempt = read_int(0)
if grade >= 60 and attempt == 1:
    say(f" good student   passed in attempt  {attempt}  and his grade is  {grade}\n")
    out.flush()
    sys.exit(0)
say("Pass \n")
out.flush()
