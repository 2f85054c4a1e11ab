"""Data files: the cross-promotion list and the asset-update manifest."""

import hashlib
import json
import os
from xml.sax.saxutils import escape

import common
import names

MIVORRA = "Mivorra/"
MORE_GAMES_PLIST = MIVORRA + "moreGame720.plist"
MANIFEST = "project.manifest"


def more_games_plist():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', "<dict>"]
    for i, (name, url, weigh, android, ios, _, _) in enumerate(names.MORE_GAMES):
        lines += [f"\t<key>{i}</key>", "\t<dict>",
                  "\t\t<key>LINK_ANDROID</key>", f"\t\t<string>{escape(android)}</string>",
                  "\t\t<key>LINK_IOS</key>", f"\t\t<string>{escape(ios)}</string>",
                  "\t\t<key>NAME</key>", f"\t\t<string>{escape(name)}</string>",
                  "\t\t<key>URL</key>", f"\t\t<string>{escape(url)}</string>",
                  "\t\t<key>WEIGH</key>", f"\t\t<integer>{weigh}</integer>",
                  "\t</dict>"]
    lines += ["</dict>", "</plist>", ""]
    return "\n".join(lines)


def build_more_games(out):
    common.write_text(out, MORE_GAMES_PLIST, more_games_plist())


def build_manifest(out, mivorra_files):
    """Files are named relative to the updater's storage folder, the writable folder's
    "Mivorra/", so "moreGame720.plist" lands where the game looks up "Mivorra/moreGame720.plist"."""
    base = common.settings()["assetUpdateServer"].rstrip("/")
    assets = {}
    for rel in sorted(mivorra_files):
        with open(os.path.join(out, rel), "rb") as f:
            data = f.read()
        assets[rel[len(MIVORRA):]] = {"md5": hashlib.md5(data).hexdigest(), "size": len(data)}
    man = {"version": "1.0.0", "packageUrl": base, "remoteManifestUrl": base + "/project.manifest",
           "remoteVersionUrl": base + "/version.manifest", "assets": assets}
    common.write_text(out, MANIFEST, json.dumps(man, indent=1, sort_keys=True) + "\n")


def plan():
    return [common.Task("mivorra", "data", "build_more_games", (), [MORE_GAMES_PLIST])]


def late_plan(all_outputs):
    """The manifest covers every file under Mivorra/, so it runs after everything else."""
    miv = tuple(sorted(o for o in all_outputs if o.startswith(MIVORRA)))
    return [common.Task("manifest", "data", "build_manifest", (miv,), [MANIFEST])]
