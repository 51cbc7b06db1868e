import re
import sys

# Reads a whole number as C's scanf("%i") does: blanks and lines skipped,
# then 0x for hexadecimal and 0 for octal; anything else reads as 0.
text = ""
try:
    text = input("student grade = ")
    while not text.strip():
        text += input()
except EOFError:
    pass
match = re.match(r"\s*([+-]?)(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9][0-9]*)", text)
grade = 0
if match:
    digits = match.group(2)
    base = 16 if digits[:2].lower() == "0x" else 8 if digits.startswith("0") else 10
    grade = int(digits, base) * (-1 if match.group(1) == "-" else 1)
    grade = max(-2**31, min(grade, 2**31 - 1))
if grade >= 50:
    print("Pass ")
print(" successful = 1")
