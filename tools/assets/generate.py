#!/usr/bin/python3
"""Writes every asset the game names into --out DIR, deterministically and in parallel.

    /usr/bin/python3 tools/assets/generate.py --out build/assets
    /usr/bin/python3 tools/assets/generate.py --catalog tools/assets/catalog.json

The list of files comes from each module's plan(); tools/assets/catalog.json is that list,
grouped by family, and the run refuses to go on when the two disagree.
"""

import argparse
import json
import multiprocessing
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import common  # noqa: E402

MODULES = ["strings", "pictures", "sheets", "fonts", "sounds", "nodefiles", "particles",
           "skeletons", "data", "desktopfiles"]
CATALOG = os.path.join(HERE, "catalog.json")
KEEP = {".stamp"}
REVIEW_DIR = "_review"


def load_plan():
    import importlib
    tasks = []
    for m in MODULES:
        tasks += importlib.import_module(m).plan()
    tasks += importlib.import_module("data").late_plan([o for t in tasks for o in t.outputs])
    tasks += importlib.import_module("desktopfiles").late_plan([o for t in tasks for o in t.outputs])
    seen = {}
    for t in tasks:
        for o in t.outputs:
            if o in seen:
                raise SystemExit(f"generate: {o} is written by two tasks ({seen[o]} and {t.func})")
            seen[o] = t.func
    return tasks


def catalog_of(tasks):
    fam = {}
    for t in tasks:
        fam.setdefault(t.family, []).extend(t.outputs)
    return {"families": {k: sorted(v) for k, v in sorted(fam.items())}}


def _run(task):
    import importlib
    out = _run.out
    t0 = time.time()
    try:
        mod = importlib.import_module(task.module)
        getattr(mod, task.func)(out, *task.args)
    except Exception:
        import traceback
        return task.family, task.func, task.args[:1], time.time() - t0, ["error: " + traceback.format_exc()]
    missing = [o for o in task.outputs if not os.path.isfile(os.path.join(out, o))]
    return task.family, task.func, task.args[:1], time.time() - t0, missing


def _init(out):
    _run.out = out
    if HERE not in sys.path:
        sys.path.insert(0, HERE)


def cost(task):
    # Rough weights so the slow tasks start first and the cores stay busy to the end.
    return {"sounds": 5, "music": 9, "speech": 6, "hard": 4, "easy": 4, "sheets": 4, "normal": 3,
            "fonts": 3}.get(task.family, 1) * max(1, len(task.outputs) // 20 + 1)


def remove_stale(out, wanted):
    for root, dirs, files in os.walk(out, topdown=True):
        rel_root = os.path.relpath(root, out).replace(os.sep, "/")
        if rel_root == REVIEW_DIR or rel_root.startswith(REVIEW_DIR + "/"):
            dirs[:] = []
            continue
        for f in files:
            rel = f if rel_root == "." else f"{rel_root}/{f}"
            if rel not in wanted and rel not in KEEP:
                os.remove(os.path.join(root, f))
    for root, dirs, files in os.walk(out, topdown=False):
        if root != out and not os.listdir(root):
            os.rmdir(root)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", help="assets folder to write")
    ap.add_argument("--catalog", help="write the catalog JSON to this path and stop")
    ap.add_argument("--jobs", type=int, default=0, help="worker processes (default: all cores)")
    ap.add_argument("--only", action="append", help="only these families (development)")
    ap.add_argument("--no-review", action="store_true", help="skip the contact sheets")
    a = ap.parse_args(argv)

    tasks = load_plan()
    cat = catalog_of(tasks)
    if a.catalog:
        with open(a.catalog, "w", encoding="utf-8") as f:
            json.dump(cat, f, indent=1, sort_keys=True)
            f.write("\n")
        print(f"generate: wrote {a.catalog} ({sum(len(v) for v in cat['families'].values())} files)")
        return 0
    if not a.out:
        ap.error("--out is required")
    if os.path.exists(CATALOG):
        with open(CATALOG, encoding="utf-8") as f:
            if json.load(f) != cat:
                print("generate: tools/assets/catalog.json is out of date; run "
                      "generate.py --catalog tools/assets/catalog.json", file=sys.stderr)
                return 1

    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    todo = [t for t in tasks if not a.only or t.family in a.only]
    late = [t for t in todo if t.family == "manifest"]
    todo = [t for t in todo if t.family != "manifest"]
    todo.sort(key=lambda t: (-cost(t), t.func, repr(t.args)))
    jobs = a.jobs or os.cpu_count() or 2
    t0 = time.time()
    failed = []
    ctx = multiprocessing.get_context("fork")
    with ctx.Pool(jobs, initializer=_init, initargs=(out,)) as pool:
        for fam, func, args, dt, missing in pool.imap_unordered(_run, todo, chunksize=1):
            if missing:
                failed.append((func, missing))
    _init(out)
    for t in late:
        fam, func, args, dt, missing = _run(t)
        if missing:
            failed.append((func, missing))
    if failed:
        for func, missing in failed:
            if missing[0].startswith("error: "):
                print(f"generate: {func} failed:\n{missing[0][7:]}", file=sys.stderr)
            else:
                print(f"generate: {func} did not write {missing[:5]}", file=sys.stderr)
        return 1
    if not a.only:
        wanted = {o for t in tasks for o in t.outputs}
        remove_stale(out, wanted)
    if not a.no_review:
        import review
        review.build(out, cat, jobs)
    total = 0
    for root, _, files in os.walk(out):
        if os.path.relpath(root, out).split(os.sep)[0] == REVIEW_DIR:
            continue
        total += sum(os.path.getsize(os.path.join(root, f)) for f in files)
    n = sum(len(t.outputs) for t in todo + late)
    print(f"generate: {n} files, {total / 1e6:.1f} MB in {out} ({time.time() - t0:.1f} s, {jobs} jobs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
