#!/usr/bin/env python3
"""Checks two rules that let a compile of each source file on its own compile every header of src/ on its own:
  - a source file with a header of its own (the .h of the same name beside it) includes that header, by its
    path from src/, before any other header;
  - every header starts, before any other directive, with #pragma once, so that it can be included twice.
The file check of the build (KX_FILE_CHECK) then needs units only for the headers without a source file.
Prints each file that breaks a rule and exits 1 when there is one.

    check_headers.py [SOURCE_FOLDER]   (default: ../src beside this script)
"""

import os
import re
import sys

DIRECTIVE = re.compile(r"^\s*#\s*(\w+)(.*)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"][^>"]+[>"])')


def directives(path):
    """The preprocessor lines of a file, outside comments, in order."""
    with open(path, encoding="utf-8") as source:
        text = source.read()
    # Comments go (keeping line breaks), so that a commented-out include is not taken for the first.
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return [line for line in text.split("\n") if DIRECTIVE.match(line)]


def faults(src):
    found = []
    for root, _, names in os.walk(src):
        for name in sorted(names):
            path = os.path.join(root, name)
            shown = os.path.relpath(path, src)
            if name.endswith(".h"):
                lines = directives(path)
                if not lines or not re.match(r"^\s*#\s*pragma\s+once\b", lines[0]):
                    found.append(f"{shown}: does not start with #pragma once")
            elif name.endswith(".cpp") and os.path.exists(path[:-4] + ".h"):
                own = '"' + shown[:-4] + '.h"'
                includes = [m.group(1) for m in map(INCLUDE.match, directives(path)) if m]
                first = includes[0] if includes else "nothing"
                if first != own:
                    found.append(f"{shown}: includes {first} first, not its own header {own}")
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src"))
    if not os.path.isdir(src):
        print(f"check_headers: no folder {src}", file=sys.stderr)
        return 2
    found = faults(src)
    for fault in found:
        print(fault)
    print(f"check_headers: {len(found)} file(s) break the rules" if found else "check_headers: OK")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
