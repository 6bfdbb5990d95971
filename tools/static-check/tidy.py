#!/usr/bin/env python3
"""clang-tidy, with the checks of the root .clang-tidy, over every translation
unit of framework/, common/, animation/ and agent/, as the 64-bit build tree
compiles them (its compile_commands.json). Prints every finding; exits 1 if
there is one, 2 if the check cannot run.

    tidy.py BUILD_DIR

A file that was checked clean keeps a stamp in BUILD_DIR/static-check: a hash
of its preprocessed text (comments kept, so that a NOLINT counts), of its
compile commands, of the checks and of clang-tidy's version, and the files
that text was made from. While the stamp matches, the file is not parsed
again, so a run after a small change costs seconds; a run without stamps
takes minutes. Preprocessing costs a second or two a file (windows.h, GDI+,
the standard library), so while none of the files a text was made from has
changed (size and time), the text is taken to be the same.

The test trees compile with precompiled platform headers (-include of
CMake's cmake_pch.hxx, whose .gch is GCC's own format): the check reads a
copy of the compile commands without them, so that clang parses the headers
each file includes itself.
"""
import concurrent.futures
import glob
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECKED = ("framework", "common", "animation", "agent")
FINDING = re.compile(r"^\S.*:\d+:\d+: (warning|error):")


def fail(message):
    print(f"static check: {message}", file=sys.stderr)
    sys.exit(2)


def run(argv, cwd=None):
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, errors="replace")


def clang_arguments(compiler):
    """What clang-tidy needs beside a MinGW compiler's command: its target,
    and its header folders with clang's own headers (intrinsics, stddef.h) in
    place of GCC's, which clang cannot parse."""
    tidy = os.path.realpath(run(["which", "clang-tidy"]).stdout.strip())
    resources = sorted(glob.glob(os.path.join(os.path.dirname(tidy), "..", "lib", "clang", "*", "include")))
    if not resources or not os.path.isfile(os.path.join(resources[-1], "x86intrin.h")):
        fail("clang's own headers are missing (Debian package libclang-common-14-dev)")
    own = {os.path.realpath(run([compiler, f"-print-file-name={d}"]).stdout.strip()) for d in ("include", "include-fixed")}
    search = run([compiler, "-x", "c++", "-E", "-v", "-"], cwd="/").stderr
    folders = search.split("#include <...> search starts here:")[-1].split("End of search list.")[0].split()
    arguments = [f"--target={run([compiler, '-dumpmachine']).stdout.strip()}", "-nostdinc"]
    for folder in folders:
        folder = os.path.realpath(folder)
        arguments += ["-isystem", os.path.realpath(resources[-1]) if folder in own else folder]
    return arguments


def without_precompiled_headers(command):
    """The compile command without CMake's precompiled header."""
    words, argv = shlex.split(command), []
    while words:
        word = words.pop(0)
        if word == "-include" and words and words[0].endswith("cmake_pch.hxx"):
            words.pop(0)
        elif word != "-Winvalid-pch":
            argv.append(word)
    return shlex.join(argv)


def preprocess_command(command):
    """The compile command made to print its preprocessed text."""
    argv, skip = [], False
    for word in shlex.split(command):
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            argv.append(word)
    return argv + ["-E", "-C", "-o", "-"]


def key_of(path, entries, salt, scratch):
    """The hash of the file's preprocessed text under each of its commands,
    and the files that text was made from; None when it cannot be made."""
    digest, sources = hashlib.sha256(salt), set()
    for entry in entries:
        argv = preprocess_command(entry["command"]) + ["-MD", "-MF", scratch]
        text = subprocess.run(argv, cwd=entry["directory"], capture_output=True)
        if text.returncode != 0:
            return None, {}
        digest.update(entry["command"].encode())
        digest.update(text.stdout)
        made = open(scratch).read().replace("\\\n", " ").split(":", 1)[-1].split()
        sources |= {os.path.normpath(os.path.join(entry["directory"], f)) for f in made}
    return digest.hexdigest(), {f: stat_of(f) for f in sorted(sources)}


def stat_of(path):
    try:
        st = os.stat(path)
        return [st.st_size, st.st_mtime_ns]
    except OSError:
        return None


def check(path, entries, salt, build, extra):
    """Checks one file unless its stamp says it is unchanged since it was
    clean: what clang-tidy said of it (nothing when clean), and whether it
    was parsed."""
    stamp_path = os.path.join(build, "static-check", os.path.relpath(path, ROOT).replace(os.sep, "%"))
    try:
        stamp = json.load(open(stamp_path))
    except (OSError, ValueError):
        stamp = {}
    # The same files as when it was clean: the same text, not preprocessed again.
    if stamp.get("salt") == salt.hex() and stamp.get("sources") and \
            all(stat_of(f) == st for f, st in stamp["sources"].items()):
        return [], False
    key, sources = key_of(path, entries, salt, stamp_path + ".d")
    if key is not None and stamp.get("key") == key:
        json.dump({"salt": salt.hex(), "key": key, "sources": sources}, open(stamp_path, "w"))
        return [], False
    argv = ["clang-tidy", "-p", os.path.join(build, "static-check"), "--quiet"]
    argv += [f"--extra-arg-before={a}" for a in extra]
    result = run(argv + [path])
    said = result.stdout.splitlines()
    if any(FINDING.match(line) for line in said):
        return said, True
    if result.returncode != 0:
        return [f"clang-tidy ended with status {result.returncode}"] + result.stderr.splitlines()[-5:], True
    # Only a file that did not change while it was checked gets its stamp.
    if key is not None and all(stat_of(f) == st for f, st in sources.items()):
        json.dump({"salt": salt.hex(), "key": key, "sources": sources}, open(stamp_path, "w"))
    return [], True


def main():
    if len(sys.argv) != 2:
        fail("usage: tidy.py BUILD_DIR")
    # A run without stamps keeps every core busy for a minute or two: it
    # yields to the Wine tests beside it, at the lowest priority, unless the
    # caller says otherwise. ./dev.sh test --load does: beside its CPU hogs,
    # which run at the usual priority, the lowest would leave it no CPU.
    os.nice(int(os.environ.get("KESTREL_STATIC_CHECK_NICENESS", "19")))
    build = os.path.abspath(sys.argv[1])
    database = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database):
        fail(f"{database} is missing: configure the tree with cmake first")
    if run(["which", "clang-tidy"]).returncode != 0:
        fail("clang-tidy not found (Debian package clang-tidy)")

    entries = json.load(open(database))
    for entry in entries:
        entry["command"] = without_precompiled_headers(entry["command"])
    os.makedirs(os.path.join(build, "static-check"), exist_ok=True)
    with open(os.path.join(build, "static-check", "compile_commands.json"), "w") as out:
        json.dump(entries, out, indent=1)

    files = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if os.path.relpath(path, ROOT).split(os.sep)[0] in CHECKED:
            files.setdefault(path, []).append(entry)
    if not files:
        fail(f"{database} compiles no file of {', '.join(CHECKED)}")
    compilers = {shlex.split(e["command"])[0] for entries in files.values() for e in entries}
    if len(compilers) != 1:
        fail(f"the files are compiled by {len(compilers)} compilers; this check knows one")
    extra = clang_arguments(compilers.pop())

    # Everything besides the sources that decides a finding.
    salt = hashlib.sha256()
    salt.update(run(["clang-tidy", "--version"]).stdout.encode())
    salt.update(open(os.path.join(ROOT, ".clang-tidy"), "rb").read())
    salt.update(open(__file__, "rb").read())
    salt.update(" ".join(extra).encode())

    bad, parsed = 0, 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        jobs = {path: pool.submit(check, path, entries, salt.digest(), build, extra)
                for path, entries in sorted(files.items())}
        for path, job in jobs.items():
            findings, was_parsed = job.result()
            parsed += was_parsed
            if findings:
                bad += 1
                print(f"== {os.path.relpath(path, ROOT)}")
                print("\n".join(findings))
    print(f"static check: {len(files)} files, {parsed} parsed, {len(files) - parsed} unchanged since their last "
          f"clean check, {bad} with findings")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
