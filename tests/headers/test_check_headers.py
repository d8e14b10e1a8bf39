#!/usr/bin/env python3
"""Tests scripts/check_headers.py on a tiny source folder: a sound one, then each rule broken in one way the
check must name (and only that file).

    test_check_headers.py [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_headers.py")

SOUND = {
    "low/file.h": "// The file's interface.\n#pragma once\n\n#include <QString>\n",
    "low/file.cpp": "/* Implements\n#include \"low/other.h\" first? No. */\n// #include <vector>\n"
                    "#include \"low/file.h\"\n#include \"low/only.h\"\n\n#include <vector>\n",
    "low/only.h": "#pragma once\nstruct Only {};\n",
    "low/main.cpp": "#include <vector>\nint main() { return 0; }\n",
}

# Each case: the files it changes, and the file the check must name.
BROKEN = [
    ("own header second", {"low/file.cpp": "#include \"low/only.h\"\n#include \"low/file.h\"\n"}, "low/file.cpp"),
    ("own header by its bare name", {"low/file.cpp": "#include \"file.h\"\n"}, "low/file.cpp"),
    ("a system header first", {"low/file.cpp": "#include <vector>\n#include \"low/file.h\"\n"}, "low/file.cpp"),
    ("no include at all", {"low/file.cpp": "int f() { return 1; }\n"}, "low/file.cpp"),
    ("an include guard", {"low/only.h": "#ifndef ONLY_H\n#define ONLY_H\nstruct Only {};\n#endif\n"}, "low/only.h"),
    ("pragma once after an include", {"low/file.h": "#include <QString>\n#pragma once\n"}, "low/file.h"),
    ("pragma once only in a comment", {"low/only.h": "// #pragma once\nstruct Only {};\n"}, "low/only.h"),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as src:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w", encoding="utf-8") as out:
                out.write(text)
        result = subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckHeadersTest(unittest.TestCase):
    def test_sound_folder_passes(self):
        status, output = run_check(SOUND)
        self.assertEqual(status, 0, output)
        self.assertIn("check_headers: OK", output)

    def test_each_broken_rule_names_its_file(self):
        for case, changes, named in BROKEN:
            with self.subTest(case):
                status, output = run_check({**SOUND, **changes})
                self.assertEqual(status, 1, output)
                faults = [line for line in output.splitlines() if not line.startswith("check_headers:")]
                self.assertEqual([line.split(":")[0] for line in faults], [named], output)

    def test_missing_folder_is_an_error_of_the_check(self):
        result = subprocess.run([sys.executable, SCRIPT, os.path.join(HERE, "no-such-folder")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    unittest.main()
