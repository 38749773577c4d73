#!/usr/bin/env python3
"""Checks the include lines of src/ against the floors declared in src/CMakeLists.txt.

A file may include headers of its own floor and of the floors below it (the floors its floor links,
and theirs). Above the platform floor, no file includes a window-system or operating-system header,
nor a platform backend's private header. The setup and menu libraries see only base and platform
(and menu sees the setup library's dialog toolkit); the program's entry (app/main.cpp) sees all.
Prints each fault as FILE:LINE: text and exits with 1 when there is any."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SRC = os.path.join(ROOT, "src")

# Headers only the platform backends may include.
SYSTEM_HEADERS = re.compile(
    r"^(SDL[^/]*\.h|SDL2/.*|unistd\.h|strings\.h|dlfcn\.h|pthread\.h|sys/.*|malloc\.h|fcntl\.h|"
    r"spawn\.h|poll\.h|termios\.h|windows\.h|winbase\.h|ddraw\.h|dsound\.h|X11/.*)$")
# Folders under src/platform that hold backend code (private to the platform floor).
BACKENDS = ("sdl", "posix", "win32", "null", "common")


def read_floors():
    text = open(os.path.join(SRC, "CMakeLists.txt")).read()
    floors = {}  # name -> (dirs, floors below)
    order = []
    for m in re.finditer(r"^\s*ombrine_floor\(([^)]*)\)", text, re.M):
        words = m.group(1).split()
        name, rest = words[0], words[1:]
        dirs, below, key = [], [], None
        for w in rest:
            if w in ("DIRS", "FLOORS", "LIBS"):
                key = w
            elif key == "DIRS":
                dirs.append(w)
            elif key == "FLOORS":
                below.append(w)
        if name in floors:
            continue  # one declaration per backend branch: the first names the folders
        floors[name] = (dirs or [name], below)
        order.append(name)
    return floors, order


def closure(floors, name, seen=None):
    seen = set() if seen is None else seen
    for below in floors[name][1]:
        if below not in seen:
            seen.add(below)
            closure(floors, below, seen)
    return seen


def floor_of(path, floors):
    """The floor that owns a path relative to src/ (the longest folder that matches)."""
    best, best_len = None, -1
    for name, (dirs, _) in floors.items():
        for d in dirs:
            if (path + "/").startswith(d + "/") and len(d) > best_len:
                best, best_len = name, len(d)
    if best is None and (path == "platform" or path.startswith("platform/")):
        return "platform"
    return best


def main():
    floors, _ = read_floors()
    allowed = {name: closure(floors, name) | {name} for name in floors}
    libraries = {"setup": {"base", "platform", "setup"}, "extra": {"base", "platform", "setup", "extra"}}
    faults = []
    for folder, _, names in os.walk(SRC):
        for n in sorted(names):
            if not n.endswith((".h", ".cpp")):
                continue
            full = os.path.join(folder, n)
            rel = os.path.relpath(full, SRC)
            top = rel.split("/")[0]
            in_backend = rel.startswith("platform/") and rel.split("/")[1] in BACKENDS
            if rel == "app/main.cpp":
                sees = set(floors) | {"setup", "extra"}
                own = "app"
            elif top in libraries:
                sees, own = libraries[top], top
            else:
                own = floor_of(os.path.dirname(rel), floors)
                if own is None:
                    faults.append(f"src/{rel}: in no floor of src/CMakeLists.txt")
                    continue
                sees = allowed[own]
            for i, line in enumerate(open(full, encoding="latin-1"), 1):
                m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
                if not m:
                    continue
                kind, header = m.groups()
                if kind == "<":
                    if SYSTEM_HEADERS.match(header) and not in_backend:
                        faults.append(f"src/{rel}:{i}: <{header}> belongs to a platform backend")
                    continue
                target_top = header.split("/")[0]
                if "/" not in header:
                    continue  # a header beside the file
                if target_top == "platform":
                    private = header.split("/")[1] in BACKENDS or header == "platform/platform_local.h"
                    if private and not in_backend:
                        faults.append(f"src/{rel}:{i}: \"{header}\" is private to the platform backends")
                    target = "platform"
                elif target_top in libraries:
                    target = target_top
                else:
                    target = floor_of(os.path.dirname(header), floors)
                if target is None:
                    faults.append(f"src/{rel}:{i}: \"{header}\" is in no floor")
                elif target not in sees:
                    faults.append(f"src/{rel}:{i}: floor {own} may not include \"{header}\" (floor {target})")
    for f in faults:
        print(f)
    if faults:
        print(f"check-floors: {len(faults)} include line(s) go up a floor or past the platform seam")
        return 1
    print("check-floors: every include looks down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
