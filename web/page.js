// The page around the WebAssembly game: checks what the browser must have, loads the
// program, then the art of the screen's density with a loading bar, and starts the game
// with the options of the query (`?driver&seed=7&device=390x844`, the command line's
// names with "_" for "-"). A page served by the leaderboard server plays with that server.
"use strict";

(function () {
  const query = new URLSearchParams(location.search);
  const driven = query.has("driver");
  const fields = ["seed", "device", "model", "simulator", "wall_clock", "ad_unit_interstitial", "server"];
  const canvas = document.getElementById("canvas");
  const loading = document.getElementById("loading");
  const fill = document.getElementById("fill");
  const message = document.getElementById("message");

  function fail(text) {
    loading.style.display = "none";
    message.textContent = text;
    message.style.display = "block";
  }

  function args() {
    // A played page is the released game, not a simulator, unless the query asks for one.
    const out = driven ? ["--headless", "--driver"] : query.has("simulator") ? [] : ["--simulator", "0"];
    for (const name of fields) {
      if (!query.has(name) || (name === "device" && !driven)) continue;
      out.push("--" + name.replace(/_/g, "-"), query.get(name));
    }
    // The leaderboard server that served this page marks it; the query overrides the mark.
    const mark = document.querySelector('meta[name="zenbloc-server"]');
    if (mark && !query.has("server")) out.push("--server", new URL(mark.content, location.href).href);
    return out;
  }

  // Strings in and out of the program's memory.
  function call(fn, text) {
    const size = Module.lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(text, at, size);
    try {
      return Module.UTF8ToString(fn(at));
    } finally {
      Module._free(at);
    }
  }

  // A driver line goes in as its UTF-8 bytes with their count, NUL bytes included, so the
  // driver judges it as the native one does; a line over the driver's limit is answered
  // without being copied into the program's memory.
  function driverLine(text) {
    const bytes = Module.lengthBytesUTF8(text);
    if (bytes > Module._zen_web_driver_max_line()) return Module.UTF8ToString(Module._zen_web_driver_too_long());
    const at = Module._malloc(bytes + 1);
    try {
      Module.stringToUTF8(text, at, bytes + 1);
      return Module.UTF8ToString(Module._zen_web_driver(at, bytes));
    } finally {
      Module._free(at);
    }
  }

  // One game per origin: a second tab shows that the game is open in another one and
  // starts nothing (so writes nothing) until that one is closed. A Web Lock where the
  // browser has them (secure pages); else a roll call on a BroadcastChannel, asked again
  // every second.
  const otherTab = "The game is open in another tab. Close that tab to play here.";
  function oneTab(start) {
    const run = () => {
      message.style.display = "none";
      start();
    };
    if (navigator.locks && navigator.locks.request) {
      const held = () => new Promise(() => {});  // kept for the page's life
      navigator.locks.request("zenbloc", { ifAvailable: true }, (lock) => {
        if (lock) return run(), held();
        fail(otherTab);
        navigator.locks.request("zenbloc", () => (run(), held()));
      });
      return;
    }
    if (typeof BroadcastChannel !== "function") return run();
    const channel = new BroadcastChannel("zenbloc");
    let running = false, answered = false;
    channel.onmessage = (e) => {
      if (e.data === "who" && running) channel.postMessage("here");
      if (e.data === "here") answered = true;
    };
    const ask = () => {
      answered = false;
      channel.postMessage("who");
      setTimeout(() => {
        if (!answered) return (running = true), run();
        fail(otherTab);
        setTimeout(ask, 1000);
      }, 250);
    };
    ask();
  }

  const laterRuns = [];
  let keptOffline = () => {};
  const zenbloc = (window.zenbloc = {
    driven,
    started: false,
    startedAt: 0,
    fail,
    ready(isDriven) {
      zenbloc.started = true;
      zenbloc.startedAt = performance.now();
      loading.style.display = "none";
      zenbloc.offline = new Promise((kept) => (keptOffline = kept));
      // A driven page's clock runs only when its driver asks: what waits for the menu starts at once.
      if (isDriven) zenbloc.shown();
    },
    // The game presents its first screen past the loading one (the menu): what the menu
    // does not need (the music, the game screen's atlas, the offline copy) is fetched now,
    // never delaying it.
    shown() {
      if (zenbloc.shownAt !== undefined) return;
      zenbloc.shownAt = performance.now();
      keptOffline(keepOffline(zenbloc.density));
      for (const run of laterRuns.splice(0)) run();
    },
    // Runs `fetch` once the menu shows: what the menu does not need waits for it.
    later(fetch) {
      if (zenbloc.shownAt !== undefined) fetch();
      else laterRuns.push(fetch);
    },
    // One driver request line in, its response line out (`?driver` pages only).
    driver(line) {
      if (!driven) throw new Error("the page is not driven: open it with ?driver");
      return driverLine(String(line));
    },
    // What the page shows now (screen, board, score, controls, frames drawn, audio).
    state() {
      return JSON.parse(Module.UTF8ToString(Module._zen_web_state()));
    },
    // The display tree, as the driver's `tree` answers it.
    tree() {
      return JSON.parse(Module.UTF8ToString(Module._zen_web_tree()));
    },
    // Centre of a board cell in content units, or null without a board.
    cell(col, row) {
      return JSON.parse(Module.UTF8ToString(Module._zen_web_cell(col, row)));
    },
  });

  if (typeof WebAssembly !== "object") {
    fail("This browser cannot run WebAssembly, which the game needs. Please open it in a current browser.");
    return;
  }
  const probe = document.createElement("canvas");
  if (!(probe.getContext("webgl") || probe.getContext("experimental-webgl"))) {
    fail("This browser has WebGL switched off or missing, which the game needs to draw. Please turn it on or use another browser.");
    return;
  }

  // The pictures the menu's first frame draws (their paths without the density's "@2x"
  // and ".png"): decoded before the game starts, the rest while the menu shows.
  const FIRST_PICTURES = new Set(["img/loading", "img/sheet_common", "img/button/btn_play", "img/button/btn_setting",
                                  "img/button/btn_fb", "img/button/btn_highscore", "fonts/system_0", "fonts/system_bold_0"]);

  // The size of a WebP picture from its header, or null.
  function webpSize(b) {
    if (b.length < 30 || b[0] !== 0x52 || b[1] !== 0x49 || b[8] !== 0x57 || b[9] !== 0x45) return null;
    const tag = String.fromCharCode(b[12], b[13], b[14], b[15]);
    const u24 = (at) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
    if (tag === "VP8X") return [1 + u24(24), 1 + u24(27)];
    if (tag === "VP8L") {
      const bits = b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24);
      return [1 + (bits & 0x3fff), 1 + ((bits >>> 14) & 0x3fff)];
    }
    if (tag === "VP8 ") return [(b[26] | (b[27] << 8)) & 0x3fff, (b[28] | (b[29] << 8)) & 0x3fff];
    return null;
  }

  // The pack's WebP pictures, decoded by the browser (off the main thread) into
  // `zenPictures` by their paths, for the program to upload as textures. Resolves once
  // the menu's pictures are decoded (a driven page: all of them); the others go on, their
  // sizes in `zenPictureSizes` and their paths in `zenPending` until they are decoded: a
  // texture asked for before then is a stand-in that `zenPictureArrived` fills.
  function decodePictures() {
    const pictures = (globalThis.zenPictures = new Map());
    const sizes = (globalThis.zenPictureSizes = new Map());
    const pending = globalThis.zenPending || (globalThis.zenPending = new Set());
    const found = [];
    const walk = (dir) => {
      for (const name of Module.FS.readdir(dir)) {
        if (name === "." || name === "..") continue;
        const path = dir + "/" + name;
        if (Module.FS.isDir(Module.FS.stat(path).mode)) walk(path);
        else if (name.endsWith(".png")) found.push(path);
      }
    };
    walk("/assets");
    // A driven page reads pictures back at once: it fetches those the pack leaves for
    // later (PATH.later names them) before it starts, in place of their stand-ins.
    const bytesOf = (path) => {
      const note = path + ".later";
      if (!driven || !Module.FS.analyzePath(note).exists) return Promise.resolve(Module.FS.readFile(path));
      const url = Module.FS.readFile(note, { encoding: "utf8" }).trim();
      Module.FS.unlink(note);
      return fetch(url).then((r) => {
        if (!r.ok) throw new Error(url + ": HTTP " + r.status);
        return r.arrayBuffer();
      }).then((b) => new Uint8Array(b));
    };
    const decode = (path) => bytesOf(path).then((bytes) => {
      if (!webpSize(bytes)) return null;
      return createImageBitmap(new Blob([bytes], { type: "image/webp" }),
                               { premultiplyAlpha: "none", colorSpaceConversion: "none" })
        .then((bitmap) => pictures.set(path, bitmap));
    });
    const first = (path) => driven || FIRST_PICTURES.has(path.slice("/assets/".length).replace(/(@2x)?\.png$/, ""));
    const rest = found.filter((path) => !first(path));
    for (const path of rest) {
      const size = webpSize(Module.FS.readFile(path));
      if (!size) continue;
      sizes.set(path, size);
      // A stand-in of a picture fetched later is transparent: its size is all it gives.
      if (!Module.FS.analyzePath(path + ".later").exists) pending.add(path);
    }
    return Promise.all(found.filter(first).map(decode)).then(() => {
      for (const path of rest) {
        if (!pending.has(path)) continue;
        const done = () => {
          pending.delete(path);
          // The last one wakes the game: a screen may wait for it.
          if (pending.size === 0 && Module._zen_web_redraw) Module._zen_web_redraw();
        };
        decode(path).then(() => {
          done();
          if (globalThis.zenPictureArrived) globalThis.zenPictureArrived(path);
        }, (e) => {
          done();
          console.error("picture: cannot decode " + path + ": " + e);
        });
      }
    });
  }

  // The service worker keeps this build's files for the screen's density (asked once the
  // menu shows, so that its downloads do not compete with the page's). `zenbloc.offline` resolves when
  // the files are kept.
  function keepOffline(density) {
    if (!("serviceWorker" in navigator)) return undefined;
    return navigator.serviceWorker.register("sw.js?density=" + density, { updateViaCache: "none" })
      .then(() => navigator.serviceWorker.ready)
      .catch((e) => console.info("offline copy: " + e));
  }

  // A new version downloaded in the background takes over at the start of the page, before
  // any game: the waiting worker is activated and the page loads again from its files.
  // Resolves to true when the page reloads.
  function takeOverUpdate() {
    if (!("serviceWorker" in navigator) || !navigator.serviceWorker.controller) return Promise.resolve(false);
    return navigator.serviceWorker.getRegistration().then((reg) => {
      if (!reg || !reg.waiting) return false;
      return new Promise((reloading) => {
        navigator.serviceWorker.addEventListener("controllerchange", () => {
          location.reload();
          reloading(true);
        });
        reg.waiting.postMessage("take-over");
      });
    }, () => false);
  }

  // The pack of the density this screen most likely shows, fetched while the program
  // loads; the loading bar follows its bytes. The program decides the density: a wrong
  // guess is cancelled. {density, bytes (resolves to an ArrayBuffer or null), cancel} or null.
  function prefetchPack() {
    if (driven || typeof fetch !== "function" || typeof AbortController !== "function") return null;
    const density = (window.devicePixelRatio || 1) >= 2 ? "hi" : "lo";
    const abort = new AbortController();
    const bytes = fetch("assets-" + density + ".data", { signal: abort.signal }).then(async (response) => {
      if (!response.ok || !response.body) return null;
      const size = Number(response.headers.get("content-length")) || 0;
      const reader = response.body.getReader();
      const parts = [];
      let got = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        got += value.length;
        if (size) fill.style.width = Math.min(100, (100 * got) / size) + "%";
      }
      const all = new Uint8Array(got);
      let at = 0;
      for (const part of parts) { all.set(part, at); at += part.length; }
      return all.buffer;
    }).catch(() => null);
    return { density, bytes, cancel: () => abort.abort() };
  }
  const prefetched = prefetchPack();

  let packing = false;
  window.Module = {
    canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.info(text),
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || "");
      if (m) fill.style.width = Math.min(100, (100 * Number(m[1])) / Math.max(1, Number(m[2]))) + "%";
    },
    onRuntimeInitialized() {
      // Options main would refuse get main's message before anything is loaded.
      const refused = call(Module._zen_web_options_error, JSON.stringify(args()));
      if (refused) return fail(refused);
      let w, h;
      const device = /^(\d+)x(\d+)$/.exec(query.get("device") || "");
      if (driven) {
        [w, h] = device ? [Number(device[1]), Number(device[2])] : [640, 960];
      } else {
        const dpr = window.devicePixelRatio || 1;
        w = Math.round(canvas.clientWidth * dpr);
        h = Math.round(canvas.clientHeight * dpr);
      }
      const density = Module._zen_web_prefers_double(w, h) ? "hi" : "lo";
      zenbloc.density = density;
      const load = (bytes) => {
        // The packer's loader takes the fetched bytes instead of fetching them again.
        if (bytes) Module.getPreloadedPackage = (name, size) => (bytes.byteLength === size ? bytes : null);
        packing = true;
        const s = document.createElement("script");
        s.src = "assets-" + density + ".js";
        s.onerror = () => fail("The game's pictures and sounds could not be loaded. Please reload the page.");
        document.body.appendChild(s);
      };
      if (prefetched && prefetched.density === density) {
        prefetched.bytes.then(load);
      } else {
        if (prefetched) prefetched.cancel();
        load(null);
      }
    },
    monitorRunDependencies(left) {
      if (!packing || left !== 0) return;
      packing = false;
      fill.style.width = "100%";
      decodePictures().then(() => oneTab(() => Module.callMain(args())),
                            () => fail("The game's pictures could not be decoded by this browser. Please open it in a current browser."));
    },
  };
  takeOverUpdate().then((reloading) => {
    if (reloading) return;
    const program = document.createElement("script");
    program.src = "zenbloc.js";
    program.onerror = () => fail("The game could not be loaded. Please reload the page.");
    document.body.appendChild(program);
  });
})();
