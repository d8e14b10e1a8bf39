#!/usr/bin/env python3
"""Tests scripts/check_layers.py on a tiny project: three folders (low <- mid <- high, and a module of low)
whose includes, CMake links and test executable are sound, then each broken in one way the check must name.

    test_check_layers.py --cmake CMAKE --widgets-linked FILE [unittest arguments]
FILE is any ELF file that loads libQt6Widgets (CTest passes Qt's PrintSupport library), standing in for a test
executable that links Widgets; a sound one is copied from this machine's `true` program.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_layers.py")
OPTIONS = argparse.Namespace(cmake="cmake", widgets_linked=None)

ROWS = """\
*              | *                  | -   | Qt6::Core
low            | kx_low             | -   | -
low/pdf_module | kx_pdf_module module | low | Qt6::Pdf
mid            | kx_mid             | low | Qt6::Gui
high           | kx_high            | mid | Qt6::Gui Qt6::Widgets
"""

SOUND_TREE = {
    "src/layers.txt": "# folder | target | may use | may link\n" + ROWS
                      + "executables tests/test_mid without libQt6Widgets libQt6Network\n",
    "ARCHITECTURE.md": "# Map\n\n```layers\n" + ROWS + "```\n",
    "CMakeLists.txt": """\
cmake_minimum_required(VERSION 3.25)
project(fixture LANGUAGES NONE)
foreach(library Core Gui Widgets Pdf)
  add_library(Qt6::${library} INTERFACE IMPORTED)
endforeach()
add_subdirectory(src/low)
add_subdirectory(src/mid)
add_subdirectory(src/high)
""",
    "src/low/CMakeLists.txt": """\
add_library(kx_low INTERFACE)
target_link_libraries(kx_low INTERFACE Qt6::Core kx_pdf_module)
add_library(kx_pdf_module INTERFACE)
target_link_libraries(kx_pdf_module INTERFACE Qt6::Pdf)
""",
    "src/mid/CMakeLists.txt": "add_library(kx_mid INTERFACE)\ntarget_link_libraries(kx_mid INTERFACE kx_low Qt6::Gui)\n",
    "src/high/CMakeLists.txt": """\
add_library(kx_high INTERFACE)
target_link_libraries(kx_high INTERFACE kx_mid kx_low Qt6::Widgets)
""",
    "src/low/values.h": "#pragma once\n#include <vector>\n",
    "src/low/values.cpp": '#include "low/values.h"\n',
    "src/low/pdf_module/pages.h": '#pragma once\n#include "low/values.h"\n',
    "src/mid/page.h": '#pragma once\n#include "low/values.h"\n',
    "src/mid/text/line.h": '#pragma once\n#include "mid/page.h"\n',
    "src/high/window.cpp": '#include "mid/page.h"\n#include "low/values.h"\n#include "window.h"\n',
    "src/high/window.h": "#pragma once\n",
}


def append(path, text):
    return lambda tree: tree.__setitem__(path, tree[path] + text)


def replace(path, old, new):
    def change(tree):
        assert old in tree[path], (path, old)
        tree[path] = tree[path].replace(old, new)
    return change


# Each case: what is broken, how, and the lines the check must print (each a part of one printed line).
BROKEN = [
    ("an upward include and the circle it closes",
     append("src/low/values.h", '#include "mid/page.h"\n'),
     ["src/low/values.h:3: low -> mid (#include \"mid/page.h\")",
      "src/: includes between folders go round: low -> mid -> low"]),
    ("an include of a folder two layers up, from a subfolder",
     append("src/mid/text/line.h", '#include "high/window.h"\n'),
     ["src/mid/text/line.h:3: mid -> high"]),
    ("an include of a folder the row does not name, written beside the including file",
     append("src/low/values.cpp", '#include "../mid/page.h"\n'),
     ["src/low/values.cpp:2: low -> mid"]),
    ("an upward link and the circle it closes",
     append("src/low/CMakeLists.txt", "target_link_libraries(kx_low INTERFACE kx_mid)\n"),
     ["src/low/CMakeLists.txt: low -> mid (kx_low links kx_mid)",
      "CMake: targets link round: low -> mid -> low"]),
    ("an outside library that only a higher folder may link",
     append("src/mid/CMakeLists.txt", "target_link_libraries(kx_mid INTERFACE Qt6::Widgets)\n"),
     ["src/mid/CMakeLists.txt: mid -> Qt6::Widgets (kx_mid links Qt6::Widgets)"]),
    ("an include of a module's header, which only the module itself includes",
     append("src/low/values.cpp", '#include "low/pdf_module/pages.h"\n'),
     ["src/low/values.cpp:2: low -> low/pdf_module"]),
    ("a module that links one of our targets",
     append("src/low/CMakeLists.txt", "target_link_libraries(kx_pdf_module INTERFACE kx_low)\n"),
     ["src/low/CMakeLists.txt: low/pdf_module -> low (the module kx_pdf_module links kx_low)"]),
    ("a folder with sources and no row",
     lambda tree: tree.update({"src/stray/thing.h": "#pragma once\n"}),
     ["src/stray/thing.h: stray has no row in src/layers.txt"]),
    ("a row whose target the build does not have",
     replace("src/high/CMakeLists.txt", "kx_high", "kx_top"),
     ["src/high/CMakeLists.txt: high -> kx_high is not a target of the build"]),
    ("ARCHITECTURE.md showing other rows than the layering",
     replace("ARCHITECTURE.md", "high           | kx_high            | mid |", "high | kx_high | low |"),
     ["ARCHITECTURE.md: row 5 reads \"high | kx_high | low | Qt6::Gui Qt6::Widgets\""]),
    ("a test executable that loads Widgets", "widgets", ["tests/test_mid: test_mid -> libQt6Widgets.so"]),
    ("a test executable that was not built", "missing", ["tests/test_mid: not built"]),
    ("executables on two lines, each held to its own libraries",
     ("widgets", replace("src/layers.txt", "executables tests/test_mid without libQt6Widgets libQt6Network\n",
                         "executables tests/test_other without libQt6Network\n"
                         "executables tests/test_mid without libQt6Widgets\n")),
     ["tests/test_other: not built", "tests/test_mid: test_mid -> libQt6Widgets.so"]),
]


class CheckLayersTest(unittest.TestCase):
    def run_check(self, tree, executable="sound"):
        scratch = tempfile.mkdtemp(prefix="kx_layers_test_")
        self.addCleanup(shutil.rmtree, scratch)
        root = os.path.join(scratch, "root")
        for path, text in tree.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as handle:
                handle.write(text)
        build = os.path.join(scratch, "build")
        configure = subprocess.run([OPTIONS.cmake, "-S", root, "-B", build], capture_output=True, text=True)
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        os.makedirs(os.path.join(build, "tests"))
        if executable != "missing":
            source = OPTIONS.widgets_linked if executable == "widgets" else shutil.which("true")
            shutil.copy(source, os.path.join(build, "tests", "test_mid"))
        run = subprocess.run([sys.executable, SCRIPT, "--source", root, "--build", build, "--cmake", OPTIONS.cmake],
                             capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr

    def test_a_sound_tree_passes(self):
        status, out, err = self.run_check(dict(SOUND_TREE))
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("layering holds: 4 folders", out)

    def test_each_fault_is_named_and_fails(self):
        for what, change, expected in BROKEN:
            with self.subTest(what):
                tree = dict(SOUND_TREE)
                executable = "sound"
                if isinstance(change, tuple):
                    executable, change = change
                    change(tree)
                elif isinstance(change, str):
                    executable = change
                else:
                    change(tree)
                status, out, err = self.run_check(tree, executable)
                self.assertEqual((status, err), (1, ""), out)
                lines = out.splitlines()
                for part in expected:
                    self.assertTrue(any(part in line for line in lines), f"{part!r} not in:\n{out}")
                # One line a violation, then the summary counting them.
                self.assertEqual(len(lines) - 1, int(lines[-1].split()[0]), out)
                self.assertIn("violations of src/layers.txt", lines[-1])

    def test_a_circle_in_the_rows_cannot_be_checked(self):
        tree = dict(SOUND_TREE)
        replace("src/layers.txt", "low            | kx_low             | -  ",
                "low            | kx_low             | high")(tree)
        status, out, err = self.run_check(tree)
        self.assertEqual(status, 2, out)
        self.assertIn("the rows' uses form a circle: high -> mid -> low -> high", err)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--widgets-linked", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
