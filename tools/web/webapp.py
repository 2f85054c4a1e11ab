#!/usr/bin/python3
"""Makes the browser site an installable app that works offline:

  webapp.py SITE ASSETS SW_TEMPLATE

writes into SITE the icons (192 and 512 px, and a 512 px maskable one: the lion of the game's
own pictures in ASSETS on the theme colour), the web app manifest, and then, over every file
that is in SITE at that point, the version file "version.json" (the site version, a hash over
the files, and each file's size and SHA-256) and the service worker "sw.js" from SW_TEMPLATE
with the same list in it. The list is read from SITE, so whatever packages the build puts there
are cached and checked. The worker's list also names the language packages of packages.json
(fonts "font-*" and spoken names "voice-*"): the worker keeps only those of the languages played."""
import hashlib
import json
import os
import sys

from PIL import Image, ImageDraw

NAME = "Animal Puzzle"
THEME = "#1d2a3a"  # the page's own background: the splash and the page look the same
ANIMAL = "EasyMode/Lion_r.png"
ICONS = [("icon-192.png", 192, "any", 0.84), ("icon-512.png", 512, "any", 0.84),
         # The maskable icon's safe zone is the middle circle of 80 % of the side.
         ("icon-maskable-512.png", 512, "maskable", 0.58)]
GENERATED = {"sw.js", "version.json"}
LANGUAGE_PACKAGES = ("font-", "voice-")  # as the page's languageSpecific() (web/shell.js)


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def icon(animal, size, purpose, share):
    im = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    if purpose == "maskable":
        im.paste(rgb(THEME) + (255,), (0, 0, size, size))
    else:
        # A rounded tile: the launcher's own shape shows around it.
        mask = Image.new("L", (size * 4, size * 4), 0)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, size * 4 - 1, size * 4 - 1), radius=size, fill=255)
        tile = Image.new("RGBA", (size, size), rgb(THEME) + (255,))
        im.paste(tile, (0, 0), mask.resize((size, size), Image.LANCZOS))
    box = animal.getbbox() or (0, 0, animal.width, animal.height)
    pic = animal.crop(box)
    side = round(size * share)
    scale = side / max(pic.width, pic.height)
    pic = pic.resize((max(1, round(pic.width * scale)), max(1, round(pic.height * scale))), Image.LANCZOS)
    im.alpha_composite(pic, ((size - pic.width) // 2, (size - pic.height) // 2))
    return im


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    site, assets, template = sys.argv[1], sys.argv[2], sys.argv[3]
    animal = Image.open(os.path.join(assets, ANIMAL)).convert("RGBA")
    for name, size, purpose, share in ICONS:
        path = os.path.join(site, name)
        icon(animal, size, purpose, share).save(path + ".tmp.png", optimize=True)
        os.replace(path + ".tmp.png", path)
    manifest = {
        "name": NAME,
        "short_name": NAME,
        "description": "Drag each animal onto its place: a puzzle game for young children.",
        "id": "./",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "display_override": ["fullscreen", "standalone"],
        "orientation": "landscape",
        "background_color": THEME,
        "theme_color": THEME,
        "icons": [{"src": n, "sizes": f"{s}x{s}", "type": "image/png", "purpose": p}
                  for n, s, p, _ in ICONS],
    }
    write(os.path.join(site, "manifest.webmanifest"),
          (json.dumps(manifest, indent=2) + "\n").encode())

    files = []
    found = []
    for root, dirs, names in os.walk(site):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for n in names:
            found.append(os.path.relpath(os.path.join(root, n), site).replace(os.sep, "/"))
    for name in sorted(found):
        path = os.path.join(site, name)
        base = os.path.basename(name)
        if name in GENERATED or base.startswith(".") or base.endswith(".tmp") or not os.path.isfile(path):
            continue
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        files.append([name, os.path.getsize(path), h.hexdigest()])
    version = hashlib.sha256("".join(f"{n} {s} {d}\n" for n, s, d in files).encode()).hexdigest()[:16]
    listed = {"version": version, "files": files}
    data = (json.dumps(listed, indent=1) + "\n").encode()
    write(os.path.join(site, "version.json"), data)
    # The worker's list has the version file too, so the page can read the version in force.
    listed["files"] = files + [["version.json", len(data), hashlib.sha256(data).hexdigest()]]
    names = {n for n, _, _ in files}
    language = []
    if os.path.exists(os.path.join(site, "packages.json")):
        with open(os.path.join(site, "packages.json"), encoding="utf-8") as f:
            packages = json.load(f)["packages"]
        for pkg, entry in sorted(packages.items()):
            if pkg.startswith(LANGUAGE_PACKAGES):
                if entry["url"] not in names:
                    sys.exit(f"webapp: the package {pkg}'s file {entry['url']} is not in {site}")
                language.append([pkg, entry["url"]])
    listed["language"] = language
    text = open(template, encoding="utf-8").read()
    marker = "/* SITE */ null"
    if text.count(marker) != 1:
        sys.exit(f"webapp: {template} must hold {marker!r} exactly once")
    write(os.path.join(site, "sw.js"), text.replace(marker, json.dumps(listed)).encode())
    optional = {u for _, u in language}
    print(f"web app: site version {version}, {len(files)} files, "
          f"{sum(s for n, s, _ in files if n not in optional) / 1e6:.1f} MB cached by the service worker "
          f"and {sum(s for n, s, _ in files if n in optional) / 1e6:.1f} MB of {len(language)} language packages "
          f"when their language is played")


if __name__ == "__main__":
    main()
