#!/usr/bin/env python3
"""Checks the code against the layering written in src/layers.txt.

Fails (exit status 1), printing each violation on a line and a summary, where
  - a file of src/ includes ("...") a header of a folder its folder may not use, or folders include each
    other in a circle;
  - a target links a target or an outside library that the layering does not allow it, or targets link in a
    circle, as CMake's own dependency graph shows it (`cmake --graphviz`, run on the configured build folder,
    written into a temporary folder);
  - an executable named on one of the layering's "executables" lines loads one of the libraries that line
    says it must not (as ldd shows them);
  - a folder of src/ with sources has no row, a row's target is not in the build, or the rows shown in
    ARCHITECTURE.md differ from the layering's.
Exit status 2 means the check itself could not run (no configured build, a malformed layering...).

    check_layers.py [--source ROOT] [--build BUILD_FOLDER] [--cmake CMAKE]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
ARCHITECTURE_BLOCK = "```layers"


class LayeringError(Exception):
    """The check cannot run: the layering or the build is not usable."""


@dataclass
class Row:
    folder: str
    target: str
    module: bool
    uses: list
    links: list
    line: int


@dataclass
class Layering:
    rows: dict = field(default_factory=dict)  # folder -> Row
    everyone_links: list = field(default_factory=list)
    executables: list = field(default_factory=list)  # (executables, library name starts they must not load)
    row_lines: list = field(default_factory=list)  # normalised rows, for the comparison with ARCHITECTURE.md

    def by_target(self):
        return {row.target: row for row in self.rows.values()}

    def allowed_folders(self, folder):
        """The folders `folder` may use: those its row names and, downward, what they may use."""
        seen = set()
        stack = list(self.rows[folder].uses)
        while stack:
            used = stack.pop()
            if used in seen:
                continue
            seen.add(used)
            stack.extend(self.rows[used].uses)
        return seen


def normalised_row(line):
    return " | ".join(" ".join(cell.split()) for cell in line.split("|"))


def read_layering(path):
    layering = Layering()
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        where = f"{path}:{number}"
        if line.startswith("executables "):
            words = line.split()[1:]
            if "without" not in words:
                raise LayeringError(f"{where}: an executables line names the libraries after 'without'")
            split = words.index("without")
            layering.executables.append((words[:split], words[split + 1:]))
            continue
        cells = [cell.strip() for cell in line.split("|")]
        if len(cells) != 4:
            raise LayeringError(f"{where}: a row has four cells: folder | target | may use | may link")
        folder, target, uses, links = cells
        uses = [] if uses == "-" else uses.split()
        links = [] if links == "-" else links.split()
        layering.row_lines.append(normalised_row(line))
        if folder == "*":
            layering.everyone_links = links
            continue
        target_words = target.split()
        module = target_words[1:] == ["module"]
        if len(target_words) != 1 and not module:
            raise LayeringError(f"{where}: the target cell holds a target name, and 'module' after it for a module")
        if folder in layering.rows:
            raise LayeringError(f"{where}: folder {folder} has two rows")
        layering.rows[folder] = Row(folder, target_words[0], module, uses, links, number)
    for row in layering.rows.values():
        for used in row.uses:
            if used not in layering.rows:
                raise LayeringError(f"{path}:{row.line}: {row.folder} may use {used}, which has no row")
    circle = find_circles({folder: set(row.uses) for folder, row in layering.rows.items()})
    if circle:
        raise LayeringError(f"{path}: the rows' uses form a circle: {' -> '.join(circle[0] + [circle[0][0]])}")
    return layering


def folder_of(path, layering):
    """The row folder a path relative to src/ belongs to: the longest row folder that holds it."""
    parts = path.split("/")[:-1]
    while parts:
        candidate = "/".join(parts)
        if candidate in layering.rows:
            return candidate
        parts.pop()
    return None


def find_circles(graph):
    """The strongly connected components of more than one node, each as a list of nodes in a cycle."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    components = []
    counter = [0]

    def visit(node):
        # Iterative Tarjan, so a deep graph never reaches Python's recursion limit.
        work = [(node, iter(sorted(graph.get(node, ()))))]
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        while work:
            current, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter[0]
                    counter[0] += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[current] = min(low[current], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[current])
            if low[current] == index[current]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == current:
                        break
                if len(component) > 1:
                    components.append(component)

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return [cycle_through(sorted(component), graph) for component in components]


def cycle_through(component, graph):
    """One cycle inside a strongly connected component, from its first node back to it (breadth first)."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for successor in sorted(graph.get(node, ())):
            if successor not in members:
                continue
            if successor == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path))
            if successor not in previous:
                previous[successor] = node
                queue.append(successor)
    return component


def check_includes(root, layering, report):
    """Every #include "..." of src/ against the folders its own folder may use."""
    src = os.path.join(root, "src")
    edges = {}
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            folder = folder_of(relative, layering)
            shown = f"src/{relative}"
            if folder is None:
                report("folders", f"{shown}: {os.path.dirname(relative) or '.'} has no row in src/layers.txt")
                continue
            allowed = layering.allowed_folders(folder)
            with open(path, encoding="utf-8", errors="replace") as handle:
                for number, text in enumerate(handle, 1):
                    match = INCLUDE.match(text)
                    if not match:
                        continue
                    included = match.group(1)
                    beside = os.path.normpath(os.path.join(os.path.dirname(relative), included))
                    if os.path.exists(os.path.join(src, beside)) and not os.path.exists(os.path.join(src, included)):
                        included = beside.replace(os.sep, "/")
                    target_folder = folder_of(included, layering)
                    if target_folder is None or target_folder == folder:
                        continue
                    edges.setdefault(folder, set()).add(target_folder)
                    if target_folder in allowed:
                        continue
                    report("includes", f"{shown}:{number}: {folder} -> {target_folder} (#include \"{match.group(1)}\")")
    for cycle in find_circles(edges):
        report("circles", f"src/: includes between folders go round: {' -> '.join(cycle + [cycle[0]])}")


def is_own_module(folder, used, layering):
    """Whether `used` is a module that `folder` loads (the build makes it along with the folder's target)."""
    row = layering.rows[used]
    return row.module and used.startswith(folder + "/")


def cmake_file_of(root, folder):
    parts = folder.split("/")
    while parts:
        candidate = os.path.join("src", *parts, "CMakeLists.txt")
        if os.path.exists(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
        parts.pop()
    return "src/CMakeLists.txt"


def read_graph(build, cmake):
    """The link graph CMake writes for the configured build: {target: set(targets and libraries it links)}."""
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        raise LayeringError(f"{build} is not a configured build folder (no CMakeCache.txt)")
    with tempfile.TemporaryDirectory(prefix="kx_layers_") as scratch:
        dot = os.path.join(scratch, "targets.dot")
        run = subprocess.run([cmake, f"--graphviz={dot}", "."], cwd=build, capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(dot):
            raise LayeringError(f"cmake --graphviz failed in {build}:\n{run.stdout}{run.stderr}")
        with open(dot, encoding="utf-8") as handle:
            text = handle.read()
    names = {}
    graph = {}
    for line in text.splitlines():
        if line.strip().startswith("legendNode"):
            continue
        node = NODE.match(line)
        if node:
            # An imported library whose file CMake knows is labelled "<file>\n(<target>)".
            label = re.sub(r"^.*\\n\((.*)\)$", r"\1", node.group(2))
            names[node.group(1)] = label
            continue
        edge = EDGE.match(line)
        if edge:
            graph.setdefault(edge.group(1), set()).add(edge.group(2))
    links = {name: set() for name in names.values()}
    for source, targets in graph.items():
        links[names[source]] |= {names[target] for target in targets}
    return links


def check_links(root, build, cmake, layering, report):
    graph = read_graph(build, cmake)
    by_target = layering.by_target()
    for row in layering.rows.values():
        if row.target not in graph:
            report("targets", f"{cmake_file_of(root, row.folder)}: {row.folder} -> {row.target} is not a target of the build")
    ours = {}
    for target, linked in sorted(graph.items()):
        row = by_target.get(target)
        if row is None:
            continue
        shown = cmake_file_of(root, row.folder)
        allowed = layering.allowed_folders(row.folder)
        for dependency in sorted(linked):
            used = by_target.get(dependency)
            if used is not None:
                ours.setdefault(row.folder, set()).add(used.folder)
                if row.module:
                    report("links", f"{shown}: {row.folder} -> {used.folder} (the module {target} links {dependency})")
                elif used.folder not in allowed and not is_own_module(row.folder, used.folder, layering):
                    report("links", f"{shown}: {row.folder} -> {used.folder} ({target} links {dependency})")
                continue
            if dependency in row.links or dependency in layering.everyone_links:
                continue
            report("links", f"{shown}: {row.folder} -> {dependency} ({target} links {dependency})")
    for cycle in find_circles(ours):
        report("circles", f"CMake: targets link round: {' -> '.join(cycle + [cycle[0]])}")


def check_loads(build, layering, report):
    if not layering.executables:
        return
    ldd = shutil.which("ldd")
    if ldd is None:
        raise LayeringError("ldd is not installed")
    for executable, forbidden_loads in (
        (executable, forbidden) for executables, forbidden in layering.executables for executable in executables
    ):
        path = os.path.join(build, executable)
        if not os.path.exists(path):
            report("loads", f"{path}: not built, so what it loads is not known (build it first)")
            continue
        run = subprocess.run([ldd, path], capture_output=True, text=True)
        if run.returncode != 0:
            raise LayeringError(f"ldd {path} failed:\n{run.stdout}{run.stderr}")
        loaded = sorted({line.split()[0] for line in run.stdout.splitlines() if line.strip()})
        for library in loaded:
            base = os.path.basename(library)
            if any(base.startswith(forbidden) for forbidden in forbidden_loads):
                report("loads", f"{path}: {os.path.basename(executable)} -> {base}")


def check_architecture(root, layering, report):
    path = os.path.join(root, "ARCHITECTURE.md")
    shown = "ARCHITECTURE.md"
    if not os.path.exists(path):
        report("architecture", f"{shown}: missing; it shows the rows of src/layers.txt")
        return
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    if ARCHITECTURE_BLOCK not in [line.strip() for line in lines]:
        report("architecture", f"{shown}: no {ARCHITECTURE_BLOCK} block holding the rows of src/layers.txt")
        return
    start = [line.strip() for line in lines].index(ARCHITECTURE_BLOCK) + 1
    shown_rows = []
    for line in lines[start:]:
        if line.strip().startswith("```"):
            break
        if line.strip() and not line.strip().startswith("#"):
            shown_rows.append(normalised_row(line))
    if shown_rows == layering.row_lines:
        return
    for number, (written, shown_row) in enumerate(zip(layering.row_lines, shown_rows), 1):
        if written != shown_row:
            report("architecture", f"{shown}: row {number} reads \"{shown_row}\", src/layers.txt \"{written}\"")
            return
    report("architecture", f"{shown}: shows {len(shown_rows)} rows, src/layers.txt has {len(layering.row_lines)}")


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--source", default=os.path.dirname(here), help="the project's root folder")
    parser.add_argument("--build", default=None, help="a configured build folder (default: build/ci)")
    parser.add_argument("--cmake", default="cmake")
    options = parser.parse_args(arguments)
    root = os.path.abspath(options.source)
    build = os.path.abspath(options.build or os.path.join(root, "build", "ci"))

    found = {}

    def report(kind, message):
        found.setdefault(kind, []).append(message)
        print(message)

    try:
        layering = read_layering(os.path.join(root, "src", "layers.txt"))
        check_includes(root, layering, report)
        check_links(root, build, options.cmake, layering, report)
        check_loads(build, layering, report)
        check_architecture(root, layering, report)
    except (LayeringError, OSError) as error:
        print(f"check_layers: cannot check: {error}", file=sys.stderr)
        return 2
    total = sum(len(messages) for messages in found.values())
    if total == 0:
        print(f"layering holds: {len(layering.rows)} folders, includes, links and loads as src/layers.txt allows")
        return 0
    counts = ", ".join(f"{len(found[kind])} {kind}" for kind in
                       ("includes", "circles", "links", "loads", "targets", "folders", "architecture") if kind in found)
    print(f"{total} violations of src/layers.txt: {counts}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
