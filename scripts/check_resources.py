#!/usr/bin/env python3
"""Runs every generator of committed resources into a temporary folder and compares what it writes with the
files under resources/. Prints each file that differs or is missing from resources/ and exits 1 when there
is one, so that a resource edited by hand, or a generator changed without writing its output again, is
caught.

Usage: check_resources.py [resources folder]   (default: ../resources beside this script)
"""
import concurrent.futures
import filecmp
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Each generator with where its output goes, relative to the resources folder; a generator given a file
# writes that one file, the others write into the folder given.
GENERATORS = [
    ("make_chain_images.py", ""),
    ("make_cliparts.py", ""),
    ("make_control_images.py", ""),
    ("make_cursors.py", ""),
    ("make_effect_preview.py", "Original.png"),
    ("make_frames.py", ""),
    ("make_masks.py", ""),
    ("make_patterns.py", "Pattern"),
    ("make_reflection_mask.py", "reflectionMask.png"),
    ("make_shapes.py", ""),
    ("make_templates.py", ""),
    ("make_textures.py", ""),
    ("make_welcome_images.py", ""),
]


def written_files(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.relpath(os.path.join(root, name), folder)


def run(script, target, scratch):
    """Runs one generator into its own folder under `scratch`; returns that folder, or raises with its output."""
    out = os.path.join(scratch, script)
    os.makedirs(out, exist_ok=True)
    result = subprocess.run([sys.executable, os.path.join(HERE, script), os.path.join(out, target)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{script} failed:\n{result.stdout}{result.stderr}")
    return out


def main():
    resources = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "resources"))
    differing = []
    with tempfile.TemporaryDirectory() as scratch:
        # The generators are independent of one another: they run side by side.
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            runs = [(script, pool.submit(run, script, target, scratch)) for script, target in GENERATORS]
        for script, future in runs:
            try:
                out = future.result()
            except RuntimeError as failure:
                print(failure, file=sys.stderr)
                return 1
            files = sorted(written_files(out))
            if not files:
                print(f"{script} wrote nothing", file=sys.stderr)
                return 1
            for relative in files:
                committed = os.path.join(resources, relative)
                if not os.path.isfile(committed):
                    differing.append(f"resources/{relative}: written by {script}, not committed")
                elif not filecmp.cmp(os.path.join(out, relative), committed, shallow=False):
                    differing.append(f"resources/{relative}: differs from what {script} writes")
    for line in differing:
        print(line, file=sys.stderr)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
