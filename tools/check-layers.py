#!/usr/bin/env python3
"""Fails on an #include that crosses a layer or an engine module the wrong way.

Layers point down only: programs -> Classes -> services -> engine, and no production code uses
engine/testing (the tests' and benchmarks' support). The programs are the desktop program
(desktop/), the browser program (web/) and the program shell both are built on (shell/): each
may use every layer and shell/, shell/ uses neither program, and neither program the other.
Only engine/ includes the libraries it wraps (SDL2, RapidJSON, libcurl, libplist, Chipmunk2D),
directly or through an engine header that includes one. A folder of C++ that is neither a
layer nor the tests', benchmarks' or build's (a new program) fails until it is named here.
Inside engine/, a module may include another only when its library depends on that one's in
CMakeLists.txt (ap_library ... DEPS), and those declared dependencies must have no cycle.

  tools/check-layers.py [source root]      prints each crossing; exit status 1 when any
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))
LAYERS = ["engine", "services", "Classes", "programs"]  # each may use those before it
PROGRAMS = ["shell", "desktop", "web"]  # the programs' folders; shell is the one both use
# Folders of C++ that is no layer: the tests', the benchmarks' and the build's own.
OUTSIDE = {"tests", "bench", "cmake"}
WRAPPED = re.compile(r"^(SDL2?/|SDL[_.]|rapidjson/|curl/|plist/|chipmunk)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def engine_libraries():
    """Folder -> library, and library -> the engine libraries it lists, from CMakeLists.txt."""
    text = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    folder_lib, deps = {}, {}
    for m in re.finditer(r"ap_library\((\w+)(.*?)\)", text, re.S):
        name, args = m.group(1), m.group(2).split()
        mode, dirs, used = None, [], []
        for a in args:
            if a in ("DIRS", "DEPS"):
                mode = a
            elif mode == "DIRS":
                dirs.append(a)
            elif mode == "DEPS" and a.startswith("engine_"):
                used.append(a)
        for d in dirs:
            if d.startswith("engine/"):
                folder_lib[d.split("/")[1]] = name
        deps[name] = used
    return folder_lib, deps


def reachable(deps, lib):
    seen, todo = set(), list(deps.get(lib, []))
    while todo:
        d = todo.pop()
        if d not in seen:
            seen.add(d)
            todo.extend(deps.get(d, []))
    return seen


def layer_of(path):
    top = path.split("/", 1)[0]
    if top in PROGRAMS:
        return "programs"
    return top if top in LAYERS else None


def program_of(path):
    top = path.split("/", 1)[0]
    return top if top in PROGRAMS else None


def target_layer(include, here):
    """The layer a quoted include names, or None for a header of no layer (generated ones)."""
    top = include.split("/", 1)[0]
    if top in ("engine", "services"):
        return top
    if top in PROGRAMS:
        return "programs"
    if os.path.exists(os.path.join(ROOT, "Classes", include)):
        return "Classes"
    if os.path.exists(os.path.join(ROOT, os.path.dirname(here), include)):
        return layer_of(here)
    return None


def wrapping_headers():
    """Engine headers that include a wrapped library themselves: engine-only, as that is."""
    out = set()
    for dirpath, _, files in os.walk(os.path.join(ROOT, "engine")):
        for f in files:
            if f.endswith(".h"):
                path = os.path.relpath(os.path.join(dirpath, f), ROOT)
                for line in open(os.path.join(ROOT, path), errors="replace"):
                    m = INCLUDE.match(line)
                    if m and WRAPPED.match(m.group(2)):
                        out.add(path)
    return out


def main():
    folder_lib, deps = engine_libraries()
    wrapping = wrapping_headers()
    problems = []
    for lib in deps:
        if lib in reachable(deps, lib):
            problems.append("CMakeLists.txt: %s depends on itself through its DEPS" % lib)
    # A folder of C++ the layers do not name (a new program) would go unchecked.
    for top in sorted(os.listdir(ROOT)):
        if top.startswith(("build", ".")) or top in OUTSIDE or layer_of(top):
            continue
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            if any(f.endswith((".h", ".cpp")) for f in files):
                problems.append("%s/: C++ in a folder the layers do not name (add it to PROGRAMS "
                                "or OUTSIDE in tools/check-layers.py)" % top)
                break
    for top in ["engine", "services", "Classes"] + PROGRAMS:
        layer = layer_of(top)
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, f), ROOT)
                for number, line in enumerate(open(os.path.join(ROOT, path), errors="replace"), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, inc = m.groups()
                    where = "%s:%d: %s" % (path, number, line.strip())
                    if WRAPPED.match(inc):
                        if layer != "engine":
                            problems.append(where + "  (only engine/ uses this library)")
                        continue
                    if kind == "<":
                        continue
                    if inc in wrapping and layer != "engine":
                        problems.append(where + "  (this header brings a wrapped library along)")
                    if inc.startswith("engine/testing/") and not path.startswith("engine/testing/"):
                        problems.append(where + "  (test support is for tests and benchmarks)")
                    to = target_layer(inc, path)
                    if to and LAYERS.index(to) > LAYERS.index(layer):
                        problems.append(where + "  (%s may not use %s)" % (layer, to))
                    mine, theirs = program_of(path), program_of(inc)
                    if mine == "shell" and theirs and theirs != "shell":
                        problems.append(where + "  (shell/ is below both programs, not %s/)"
                                        % theirs)
                    elif mine and theirs and theirs not in ("shell", mine):
                        problems.append(where + "  (%s/ may use shell/, not %s/)" % (mine, theirs))
                    if layer == "engine" and to == "engine" and inc.startswith("engine/"):
                        here_mod, to_mod = path.split("/")[1], inc.split("/")[1]
                        a, b = folder_lib.get(here_mod), folder_lib.get(to_mod)
                        if a and b and a != b and b not in reachable(deps, a):
                            problems.append(where + "  (%s does not list %s in its DEPS)" % (a, b))
    for p in problems:
        print(p)
    if problems:
        print("%d include(s) cross a layer or module the wrong way" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
