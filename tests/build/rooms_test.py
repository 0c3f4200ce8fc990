#!/usr/bin/env python3
"""kup-flash's rooms: single/ (one port in this process) includes nothing of line/ (a process
per port), and the files at the top (but main) and record/ (the report's floor) include
neither. The libraries alone would let a
header through. Usage: rooms_test.py SOURCE_DIR"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(?:\.\./)?(single|line)/', re.MULTILINE)
RULES = {"single": {"line"}, "": {"single", "line"}, "record": {"single", "line"}}


def main() -> int:
    top = pathlib.Path(sys.argv[1]) / "tools" / "kup-flash"
    found = []
    for room, banned in RULES.items():
        folder = top / room if room else top
        for path in sorted(folder.glob("*.[ch]*")):
            if path.name == "main.cpp":
                continue
            for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
                if match.group(1) in banned:
                    found.append(f"{path.relative_to(top)} includes from {match.group(1)}/")
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
