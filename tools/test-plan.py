#!/usr/bin/env python3
"""What a ctest selection needs from one configured tree, so that ./dev.sh
test can build no more than that and start Wine only when a test runs under
it. Reads the tests that ctest selects with the given arguments (their
commands and labels, as ctest --show-only=json-v1 lists them) and prints:

    tests N          how many are selected
    wine N           how many of them run under Wine (through tests/lane.sh)
    shipped 0|1      whether one reads the shipped tree (its bin/, dist/ or symbols/)
    build all        the whole tree is needed, or
    build T...       only these targets (and what they depend on), or
    build            nothing

    test-plan.py TREE SHIPPED_TREE [CTEST ARGUMENTS...]

A test's target is the program it runs from the tree's own tests: a test of
kestrel_test() runs NAME.exe, built by the target NAME, which depends on
every program it starts. The checks of the sources need the compile commands
that configure writes (label "sources"), nothing built. A test that names a folder of the
tree, or neither a program of it nor the shipped tree, may read anything in it (the host
checks read all of bin/), so it needs the whole tree.
"""
import json
import os
import subprocess
import sys


def inside(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path == folder or path.startswith(folder + os.sep)


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tree, shipped = sys.argv[1], sys.argv[2]
    listed = subprocess.run(["ctest", "--test-dir", tree, "--show-only=json-v1", *sys.argv[3:]],
                            capture_output=True, text=True)
    if listed.returncode != 0:
        sys.stderr.write(listed.stderr)
        return 2
    tests = json.loads(listed.stdout).get("tests", [])
    shipped_folders = [os.path.join(shipped, folder) for folder in ("bin", "dist", "symbols")]
    wine = needs_shipped = whole = 0
    targets = []
    for test in tests:
        labels = next((p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"), [])
        if "sources" in labels:
            continue
        command = test.get("command", [])
        paths = [word for word in command if word.startswith("/")]
        wine += any(os.path.basename(word) == "lane.sh" for word in command)
        reads_shipped = any(inside(path, folder) for path in paths for folder in shipped_folders)
        needs_shipped |= reads_shipped
        programs = [path for path in paths if path.endswith(".exe") and inside(path, tree)]
        if programs:
            target = os.path.splitext(os.path.basename(programs[0]))[0]
            if target not in targets:
                targets.append(target)
        folders = [path for path in paths if inside(path, tree) and not path.endswith(".exe")]
        if folders or not (programs or reads_shipped):
            whole = 1
    print(f"tests {len(tests)}")
    print(f"wine {wine}")
    print(f"shipped {needs_shipped}")
    print("build all" if whole else " ".join(["build", *targets]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
