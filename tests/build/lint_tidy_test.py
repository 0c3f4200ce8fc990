"""scripts/lint-tidy on a tree of two files: what it checks again, what it remembers, and that
a finding is reported every time, never remembered."""

import json
import os
import subprocess
import sys
import tempfile

lint_tidy = sys.argv[1]

with tempfile.TemporaryDirectory() as scratch:
    tree, cache = os.path.join(scratch, "tree"), os.path.join(scratch, "cache")
    os.makedirs(os.path.join(tree, "code"))

    def write(name, text):
        with open(os.path.join(tree, name), "w") as f:
            f.write(text)

    write(".clang-tidy", "Checks: '-*,modernize-use-nullptr'\nWarningsAsErrors: '*'\n")
    write("code/shared.h", "#pragma once\ninline int* None() { return nullptr; }\n")
    write("code/a.cpp", '#include "shared.h"\nint* A() { return None(); }\n')
    write("code/b.cpp", "int* B() { return nullptr; }\n")
    # Absolute paths, as CMake writes them: the header filter is matched against them.
    commands = [{"directory": tree, "file": f"{tree}/code/{n}.cpp",
                 "command": f"clang++ -std=c++20 -c {tree}/code/{n}.cpp -o {n}.o"} for n in "ab"]
    write("compile_commands.json", json.dumps(commands))

    def run():
        done = subprocess.run([lint_tidy, tree, f"^{tree}/code/", "2"], capture_output=True,
                              text=True, env=dict(os.environ, KUP_TIDY_CACHE=cache))
        return done.returncode, done.stdout + done.stderr

    failures = []

    def expect(what, status, output, want_status, want_text):
        if status != want_status or want_text not in output:
            failures.append(f"{what}: status {status}, wanted {want_status} and "
                            f"'{want_text}' in:\n{output}")

    status, output = run()
    expect("first run", status, output, 0, "2 files (0 clean as before, 2 checked), nothing found")
    status, output = run()
    expect("nothing changed", status, output, 0, "2 files (2 clean as before, 0 checked)")

    # A header that only a.cpp reads: a.cpp alone is checked again, and its finding is shown
    # on every run until it is mended.
    write("code/shared.h", "#pragma once\ninline int* None() { return 0; }\n")
    for run_number in (1, 2):
        status, output = run()
        expect(f"finding in a header, run {run_number}", status, output, 1,
               "found something in 1 of 2 files (1 clean as before, 1 checked)")
        expect(f"finding in a header, run {run_number}", status, output, 1, "shared.h:2:")

    # A comment that tells clang-tidy to let the line be is part of what it reads too.
    write("code/shared.h", "#pragma once\ninline int* None() { return 0; }  // NOLINT\n")
    status, output = run()
    expect("NOLINT", status, output, 0, "2 files (1 clean as before, 1 checked), nothing found")

    # Another configuration checks every file again.
    write(".clang-tidy", "Checks: '-*,modernize-use-nullptr,bugprone-*'\nWarningsAsErrors: '*'\n")
    status, output = run()
    expect("new configuration", status, output, 0, "2 files (0 clean as before, 2 checked)")

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("lint-tidy: checks again what changed, remembers clean files only")
