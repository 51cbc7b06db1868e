import sys

text = input("student grade = ")
grade = int(text, 0) if text.strip() else 0
while grade == -1:
    pass  # meant to ask again
if grade >= 50:
    print("Pass ")
print(" successful = 1")
