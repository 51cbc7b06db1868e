import sys

print("student grade = ", end="")
grade = int(sys.stdin.readline() or 0)
if grade >= 50:
    print("Pass ")
print(" successful = 1")
