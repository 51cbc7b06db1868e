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


def read_raw(old):
    global good
    if not good:
        return old
    out.flush()
    c = get()
    if not c:
        good = False
        return b"\xff"
    return c


def put_float(v):
    """Six significant digits rounded half up from the 17-digit expansion,
    and a three-digit exponent."""
    if v == 0:
        return "0"
    mantissa, exponent = f"{abs(v):.16e}".split("e")
    digits, exponent = mantissa.replace(".", ""), int(exponent)
    kept = int(digits[:6]) + (digits[6] >= "5")
    if kept == 1000000:
        kept, exponent = 100000, exponent + 1
    digits = str(kept).rstrip("0") or "0"
    sign = "-" if v < 0 else ""
    if exponent < -4 or exponent >= 6:
        fraction = "." + digits[1:] if len(digits) > 1 else ""
        return f"{sign}{digits[0]}{fraction}e{'-' if exponent < 0 else '+'}{abs(exponent):03d}"
    if exponent < 0:
        return f"{sign}0.{'0' * (-exponent - 1)}{digits}"
    whole, fraction = digits[: exponent + 1].ljust(exponent + 1, "0"), digits[exponent + 1 :]
    return f"{sign}{whole}{'.' + fraction if fraction else ''}"


say(" enter geometric shape type  \n")
letter = read_raw(b"\0")
out.write(letter + b"\n")
if letter == b"s":
    say("enter square side ")
    side = read_int(0)
    say(f" square perimeter = {put_float(side * 4.0)}\n")
    say(f" square area      = {put_float(float(side) * side)}\n")
else:
    say("enter recatngle side1 and side2 ")
    side1 = read_int(0)
    side2 = read_int(0)
    say(f" recatngle perimeter = {wrap((side1 + side2) * 2)}\n")
    say(f" recatngle area      = {wrap(side1 * side2)}\n")
out.flush()
