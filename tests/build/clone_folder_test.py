"""No input of the build's compilations names the clone's folder, but where it must.

The compiler cache keys an object on its command and on the bytes of the files it reads; a
folder written into either makes every fresh clone in another folder miss the cache. Where a
program must know a path, the build writes it into a small source of its own (*.paths.cpp)."""

import json
import os
import shlex
import subprocess
import sys

source_root, build_dir = (os.path.realpath(a) for a in sys.argv[1:3])

# Where a path must be: the test programs' paths, and Qt's resource file, into whose comments
# rcc writes each picture's path (one small file).
def allowed(name):
    return name.endswith(".paths.cpp") or name.startswith("qrc_")

failures = []
with open(os.path.join(build_dir, "compile_commands.json")) as f:
    entries = json.load(f)
for entry in entries:
    args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    for arg in args:
        if arg.startswith("-D") and source_root in arg:
            failures.append(f"{entry['file']}: compiled with {arg}")

# What the compilations read that the build wrote: the sources named in the compile database
# and every file Ninja recorded as read by a compilation, under the build folder (the tree's own
# files are the same in every clone).
inputs = {os.path.join(e["directory"], e["file"]) for e in entries}
deps = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], capture_output=True, text=True,
                      check=True).stdout
inputs.update(line.strip() for line in deps.splitlines() if line.startswith("    "))
for name in sorted(inputs):
    path = os.path.realpath(os.path.join(build_dir, name))
    if not path.startswith(build_dir + os.sep) or allowed(os.path.basename(path)):
        continue
    with open(path, "rb") as f:
        if source_root.encode() in f.read():
            failures.append(f"{path}: names {source_root}")

if failures:
    print("These hold the clone's folder, so a fresh clone elsewhere compiles them again:")
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(entries)} compilations: no command and no generated source names {source_root}")
