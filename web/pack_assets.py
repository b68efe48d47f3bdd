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

The music is not packed: the menu plays without it, so it is fetched after the menu
shows. It is written beside the packs under later/ (the same file for both densities),
and the pack holds, in its place, NAME.later: the file's address on the site and the
sound's length in ms (a line each), which the game needs when it loads the sound. The
pictures the menu does not show (the game screen's atlas, the other screens' buttons, the
other fonts' pages) are fetched after the menu shows too (under later/lo or later/hi): the
pack holds a transparent picture of its size in the place of each, which the page
replaces once the real one arrives, and NAME.later with the real one's address.
"""
import concurrent.futures
import json
import os
import struct
import tempfile
import zlib
import shutil
import subprocess
import sys

# The large pictures, encoded lossy.
LOSSY_FOLDERS = ("fonts",)
LOSSY_PREFIXES = ("img/sheet_",)
LOSSY = ["-q", "90", "-m", "6", "-alpha_q", "70", "-alpha_filter", "best", "-exact", "-sharp_yuv"]
LOSSLESS = ["-lossless", "-exact", "-z", "9"]
# Fetched after the menu shows.
LATER_FOLDERS = ("music",)
LATER_DIR = "later"

# MPEG audio: kbit/s by [MPEG-1 or not][layer - 1][index], sample rates by [version - 1][index].
BITRATES = [[[0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
             [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
             [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]],
            [[0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
             [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
             [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]]]
RATES = [[44100, 48000, 32000], [22050, 24000, 16000], [11025, 12000, 8000]]


def mpeg_header(b, pos):
    """(signature, sample rate, samples, length, header bytes before the side info) or None."""
    if pos + 4 > len(b):
        return None
    h = int.from_bytes(b[pos:pos + 4], "big")
    if h & 0xFFE00000 != 0xFFE00000:
        return None
    vbits, lbits, bindex, rindex = (h >> 19) & 3, (h >> 17) & 3, (h >> 12) & 15, (h >> 10) & 3
    if vbits == 1 or lbits == 0 or bindex in (0, 15) or rindex == 3:
        return None
    version = 1 if vbits == 3 else 2 if vbits == 2 else 3
    layer = 4 - lbits
    rate = RATES[version - 1][rindex]
    bitrate = BITRATES[0 if version == 1 else 1][layer - 1][bindex] * 1000
    padding = (h >> 9) & 1
    if layer == 1:
        samples, length = 384, (12 * bitrate // rate + padding) * 4
    elif layer == 2 or version == 1:
        samples, length = 1152, 144 * bitrate // rate + padding
    else:
        samples, length = 576, 72 * bitrate // rate + padding
    mono = (h >> 6) & 3 == 3
    side = (17 if mono else 32) if version == 1 else (9 if mono else 17)
    return h & 0xFFFE0C00, rate, samples, length, 4 + (0 if (h >> 16) & 1 else 2) + side


def mp3_length_ms(b):
    """One pass through an MP3 in ms, the encoder's delay and padding left out, as the
    game's sound loader measures it; None when no frame is found."""
    pos = 0
    if b[:3] == b"ID3" and len(b) >= 10:
        pos = 10 + (b[6] & 0x7F) * 2 ** 21 + (b[7] & 0x7F) * 2 ** 14 + (b[8] & 0x7F) * 2 ** 7 + (b[9] & 0x7F)
        pos += 10 if b[5] & 0x10 else 0
    first = None
    while pos + 4 <= len(b):
        first = mpeg_header(b, pos)
        if first:
            nxt = pos + first[3]
            following = mpeg_header(b, nxt)
            if nxt == len(b) or (nxt < len(b) and following and following[0] == first[0]):
                break
        first = None
        pos += 1
    if not first:
        return None
    signature, rate, _, length, before_side = first
    delay = padding = 0
    xing = pos + before_side
    summary = b[xing:xing + 4] in (b"Xing", b"Info") or b[pos + 36:pos + 40] == b"VBRI"
    if b[xing:xing + 4] in (b"Xing", b"Info") and xing + 8 <= len(b):
        flags = int.from_bytes(b[xing + 4:xing + 8], "big")
        ext = xing + 8 + (4 if flags & 1 else 0) + (4 if flags & 2 else 0) + (100 if flags & 4 else 0) + (4 if flags & 8 else 0)
        if ext + 24 <= pos + length and ext + 24 <= len(b):
            d = b[ext + 21:ext + 24]
            delay, padding = (d[0] << 4) | (d[1] >> 4), ((d[1] & 0x0F) << 8) | d[2]
    if summary:
        pos += length
    samples = 0
    while pos + 4 <= len(b):
        m = mpeg_header(b, pos)
        if m and m[0] == signature and pos + m[3] <= len(b):
            samples += m[2]
            pos += m[3]
            continue
        if b[pos:pos + 3] == b"TAG" or b[pos:pos + 8] == b"APETAGEX" or b[pos:pos + 6] == b"LYRICS":
            break
        pos += 1
    if summary:
        samples = max(0, samples - delay - padding)
    return samples * 1000.0 / rate


# The pictures the menu shows (the stem, without "@2x"), with the wait overlay's close
# button and the fonts of the overlay and the alerts: the pack holds these. Every other
# picture is fetched after the menu shows.
MENU_PICTURES = ("img/loading", "img/sheet_common", "img/close", "img/button/btn_play", "img/button/btn_setting",
                 "img/button/btn_fb", "img/button/btn_daily", "img/button/btn_rate", "img/button/btn_highscore",
                 "fonts/system_0", "fonts/system_bold_0")


def later_picture(rel):
    stem = os.path.splitext(rel.replace(os.sep, "/"))[0]
    return rel.endswith(".png") and stem.removesuffix("@2x") not in MENU_PICTURES


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def transparent_webp(size, target):
    """Writes a fully transparent lossless WebP of `size`; returns the failing command or None."""
    w, h = size
    chunk = lambda tag, data: struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    rows = zlib.compress(b"".join(b"\0" + bytes(4 * w) for _ in range(h)), 9)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) + \
        chunk(b"IDAT", rows) + chunk(b"IEND", b"")
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(png)
        f.flush()
        cmd = ["cwebp", "-quiet", "-lossless", "-exact", f.name, "-o", target]
        result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return None if result.returncode == 0 else " ".join(cmd) + ": " + result.stderr.strip()


def put_later_picture(source, site, density, rel, stage):
    """Encodes the picture of `rel` under later/DENSITY/, writes its stand-in and note into
    the stage; returns the failing command or None."""
    size = png_size(source)
    if size is None:
        return f"{rel}: not a PNG"
    url = f"{LATER_DIR}/{density}/" + rel.replace(os.sep, "/")
    target = os.path.join(site, url)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    failed = encode(source, target, rel) or transparent_webp(size, os.path.join(stage, rel))
    if failed:
        return failed
    with open(os.path.join(stage, rel + ".later"), "w", encoding="utf-8") as f:
        f.write(url + "\n")
    return None


def later(rel):
    return rel.replace(os.sep, "/").split("/")[0] in LATER_FOLDERS


def put_later(source, site, rel):
    """Writes the file of `rel` under later/ and returns the text of its NAME.later, or
    None when it is no MP3."""
    with open(source, "rb") as f:
        data = f.read()
    length = mp3_length_ms(data)
    if length is None:
        return None
    url = LATER_DIR + "/" + rel.replace(os.sep, "/")
    target = os.path.join(site, url)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    # Both densities write it: a whole file replaces the old one at once.
    with open(target + f".{os.getpid()}", "wb") as f:
        f.write(data)
    os.replace(target + f".{os.getpid()}", target)
    return f"{url}\n{length:.3f}\n"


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
    site = os.path.dirname(out) or "."
    # This density's later pictures are written anew: none of an earlier build stays.
    shutil.rmtree(os.path.join(site, LATER_DIR, density), ignore_errors=True)
    for rel in [r for r in chosen(root, density) if later(r)]:
        note = put_later(os.path.join(root, rel), site, rel)
        if note is None:
            sys.stderr.write(f"pack_assets: {rel} is no MP3; only MP3 music is fetched later\n")
            return 1
        os.makedirs(os.path.dirname(os.path.join(stage, rel)), exist_ok=True)
        with open(os.path.join(stage, rel + ".later"), "w", encoding="utf-8") as f:
            f.write(note)
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 1)) as pool:
        for rel in chosen(root, density):
            if later(rel):
                continue
            target = os.path.join(stage, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if later_picture(rel):
                jobs.append(pool.submit(put_later_picture, os.path.join(root, rel), site, density, rel, stage))
                continue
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
        f.write(PICTURES_LINE + json.dumps(pack_pictures(loader), separators=(",", ":")) + "\n")
        f.write(loader.replace(out + ".data", os.path.basename(out) + ".data"))
    return 0


# The loader's first line: where the pack's own pictures lie in it, so that the page
# decodes them as soon as the pack is in, before the program runs.
PICTURES_LINE = "// pictures: "


def pack_pictures(loader):
    """{path: [start, end]} of the pack's pictures that are no stand-ins."""
    at = loader.rindex("loadPackage(") + len("loadPackage(")
    files = json.JSONDecoder().raw_decode(loader[at:])[0]["files"]
    names = {f["filename"] for f in files}
    return {f["filename"]: [f["start"], f["end"]] for f in files
            if f["filename"].endswith(".png") and f["filename"] + ".later" not in names}


if __name__ == "__main__":
    sys.exit(main(sys.argv))
