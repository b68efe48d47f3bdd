#!/usr/bin/env python3
"""Packs the generated assets of one screen density for the web page.

usage: pack_assets.py FILE_PACKAGER ASSET_DIR lo|hi OUT_PREFIX

"lo" holds every file but the @2x pictures; "hi" holds the @2x pictures instead of their
plain twins. Both hold everything else (sounds, music, font texts, particles). The page's
icons (icon/) are served as files and left out. Writes OUT_PREFIX.data and OUT_PREFIX.js
(the loader Emscripten's file packager writes, mounting the files under /assets).

Every file keeps the name the game asks for, but the pictures are WebP and the sounds
MP3, which the browser decodes: the atlases and font pages (the large pictures) in lossy
WebP at quality 90 with a lightly quantised alpha, the colour of transparent pixels kept
so that edges blend as before; the other pictures in lossless WebP; WAV sounds as MP3 at
96 kbit/s (the encoder's delay and padding are recorded in the file, so a sound keeps its
exact length).
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys

# The large pictures, encoded lossy.
LOSSY_FOLDERS = ("fonts",)
LOSSY_PREFIXES = ("img/sheet_",)
LOSSY = ["-q", "90", "-m", "6", "-alpha_q", "70", "-alpha_filter", "best", "-exact", "-sharp_yuv"]
LOSSLESS = ["-lossless", "-exact", "-z", "9"]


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


def lossy(rel):
    rel = rel.replace(os.sep, "/")
    return rel.split("/")[0] in LOSSY_FOLDERS or rel.startswith(LOSSY_PREFIXES)


def encode(source, target, rel):
    """Writes the file of `rel` as the page serves it; returns the failing command or None."""
    ext = os.path.splitext(rel)[1]
    if ext == ".png":
        cmd = ["cwebp", "-quiet", *(LOSSY if lossy(rel) else LOSSLESS), source, "-o", target]
    elif ext == ".wav":
        cmd = ["lame", "--quiet", "--noreplaygain", "-b", "96", source, target]
    else:
        shutil.copyfile(source, target)
        return None
    result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return None if result.returncode == 0 else " ".join(cmd) + ": " + result.stderr.strip()


def main(argv):
    if len(argv) != 5 or argv[3] not in ("lo", "hi"):
        sys.stderr.write(__doc__)
        return 2
    packer, root, density, out = argv[1:]
    for tool in ("cwebp", "lame"):
        if not shutil.which(tool):
            sys.stderr.write(f"pack_assets: {tool} is missing (tools/install-deps.sh web installs it)\n")
            return 1
    stage = out + ".stage"
    shutil.rmtree(stage, ignore_errors=True)
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 1)) as pool:
        for rel in chosen(root, density):
            target = os.path.join(stage, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            jobs.append(pool.submit(encode, os.path.join(root, rel), target, rel))
    failures = [f for f in (j.result() for j in jobs) if f]
    if failures:
        sys.stderr.write("pack_assets: " + "\npack_assets: ".join(failures) + "\n")
        shutil.rmtree(stage, ignore_errors=True)
        return 1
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
