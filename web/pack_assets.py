#!/usr/bin/env python3
"""Packs the generated assets of one screen density for the web page.

usage: pack_assets.py FILE_PACKAGER ASSET_DIR lo|hi OUT_PREFIX

"lo" holds every file but the @2x pictures; "hi" holds the @2x pictures instead of their
plain twins. Both hold everything else (sounds, music, font texts, particles). The page's
icons (icon/) are served as files and left out. Writes OUT_PREFIX.data and OUT_PREFIX.js
(the loader Emscripten's file packager writes, mounting the files under /assets).
"""
import os
import shutil
import subprocess
import sys


def chosen(root, density):
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            rel = os.path.relpath(os.path.join(folder, name), root)
            if name.startswith(".") or rel.split(os.sep)[0] == "icon":
                continue
            stem, ext = os.path.splitext(rel)
            if ext == ".png":
                double = stem.endswith("@2x")
                has_double = os.path.exists(os.path.join(root, stem + "@2x" + ext))
                if density == "lo" and double:
                    continue
                if density == "hi" and not double and has_double:
                    continue
            yield rel


def main(argv):
    if len(argv) != 5 or argv[3] not in ("lo", "hi"):
        sys.stderr.write(__doc__)
        return 2
    packer, root, density, out = argv[1:]
    stage = out + ".stage"
    shutil.rmtree(stage, ignore_errors=True)
    for rel in chosen(root, density):
        target = os.path.join(stage, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(root, rel), target)
    cmd = [sys.executable, packer, out + ".data", "--preload", stage + "@/assets",
           "--js-output=" + out + ".js", "--no-heap-copy"]
    # The loader names the data file as given; the page serves it beside the loader.
    rc = subprocess.run(cmd, cwd=os.path.dirname(out) or ".").returncode
    shutil.rmtree(stage, ignore_errors=True)
    if rc != 0:
        return rc
    with open(out + ".js", encoding="utf-8") as f:
        loader = f.read()
    with open(out + ".js", "w", encoding="utf-8") as f:
        f.write(loader.replace(out + ".data", os.path.basename(out) + ".data"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
