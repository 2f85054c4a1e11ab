#!/usr/bin/python3
"""Splits build/assets into the browser build's two packages (hard links, no copies):
OUT/first (before the home scene) and OUT/later (after it), by tools/web/later.txt.
Prints the sizes of both."""
import fnmatch
import os
import shutil
import sys

src, out, rules_file = sys.argv[1], sys.argv[2], sys.argv[3]
rules = []
for line in open(rules_file, encoding="utf-8"):
    line = line.strip()
    if line and not line.startswith("#"):
        rules.append((line.startswith("!"), line.lstrip("!")))


def later(rel):
    verdict = False
    for negate, pattern in rules:
        if fnmatch.fnmatch(rel, pattern):
            verdict = not negate
    return verdict


sizes = {"first": 0, "later": 0}
shutil.rmtree(out, ignore_errors=True)
for root, dirs, files in os.walk(src):
    dirs[:] = sorted(d for d in dirs if not (root == src and d == "_review"))
    for f in sorted(files):
        if f == ".stamp":
            continue
        path = os.path.join(root, f)
        rel = os.path.relpath(path, src)
        part = "later" if later(rel) else "first"
        dest = os.path.join(out, part, rel)
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        try:
            os.link(path, dest)
        except OSError:
            shutil.copy2(path, dest)
        sizes[part] += os.path.getsize(path)
print("web assets: %.1f MB before the home scene, %.1f MB after it"
      % (sizes["first"] / 1e6, sizes["later"] / 1e6))
