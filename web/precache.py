#!/usr/bin/env python3
"""Writes the site's service worker: the build's file list and hashes, then web/sw.js.

usage: precache.py SITE_DIR SW_TEMPLATE

Lists the files of SITE_DIR that the page needs, those of both densities ("common") and
each density's pack, with their SHA-256, and a version that hashes them all. Writes
SITE_DIR/sw.js. Any change of a listed file gives a new sw.js, which the browser takes
as an update.
"""
import hashlib
import json
import os
import sys

COMMON = ["index.html", "page.js", "zenbloc.js", "zenbloc.wasm", "manifest.webmanifest",
          "app-192.png", "app-512.png", "app-maskable-512.png", "loading.png"]
DENSITY = {d: [f"assets-{d}.js", f"assets-{d}.data"] for d in ("lo", "hi")}


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    site, template = argv[1:]
    files = {}
    # The files fetched after the menu shows (the packer writes them under later/, those of
    # one density under later/lo or later/hi).
    later = {"common": [], "lo": [], "hi": []}
    for d, _, names in os.walk(os.path.join(site, "later")):
        for n in names:
            rel = os.path.relpath(os.path.join(d, n), site).replace(os.sep, "/")
            later[rel.split("/")[1] if rel.split("/")[1] in DENSITY else "common"].append(rel)
    groups = [("common", COMMON), *DENSITY.items()]
    for group, names in [(g, n + sorted(later[g])) for g, n in groups]:
        missing = [n for n in names if not os.path.isfile(os.path.join(site, n))]
        if missing:
            sys.stderr.write("precache: the site has no " + ", ".join(missing) + "\n")
            return 1
        files[group] = {n: sha256(os.path.join(site, n)) for n in names}
    version = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()[:16]
    with open(template, encoding="utf-8") as f:
        worker = f.read()
    build = json.dumps({"version": version, "files": files}, sort_keys=True)
    with open(os.path.join(site, "sw.js"), "w", encoding="utf-8") as f:
        f.write(f"\"use strict\";\nconst BUILD = {build};\n{worker}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
