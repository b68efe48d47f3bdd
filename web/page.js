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
  // The canvas shows from the menu's first frame: the page's loading picture stands for the
  // game's loading screen until then, and the browser composites no canvas frame of it.
  canvas.style.visibility = "hidden";
  const reveal = () => {
    loading.style.display = "none";
    canvas.style.visibility = "";
  };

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
  let laterStarted = false;
  let keptOffline = () => {};
  const zenbloc = (window.zenbloc = {
    driven,
    started: false,
    startedAt: 0,
    fail,
    ready(isDriven) {
      zenbloc.started = true;
      zenbloc.startedAt = performance.now();
      // Whatever the game shows before its menu (an alert of a failed start) shows too.
      setTimeout(reveal, 1500);
      zenbloc.offline = new Promise((kept) => (keptOffline = kept));
      // A driven page's clock runs only when its driver asks: what waits for the menu starts at once.
      if (isDriven) zenbloc.shown();
    },
    // The game presents its first screen past the loading one (the menu): what the menu
    // does not need (the music, the other pictures, the offline copy) is fetched from the
    // task after the next frame, so that neither the menu's frame nor the one after it
    // waits for the requests to be made.
    shown() {
      if (zenbloc.shownAt !== undefined) return;
      zenbloc.shownAt = performance.now();
      reveal();
      const fetchRest = () => {
        laterStarted = true;
        keptOffline(keepOffline(zenbloc.density));
        for (const run of laterRuns.splice(0)) run();
      };
      if (driven) fetchRest();
      else requestAnimationFrame(() => setTimeout(fetchRest, 0));
    },
    // Runs `fetch` once the menu shows: what the menu does not need waits for it.
    later(fetch) {
      if (laterStarted) fetch();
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
  // The program's code and the pack are fetched at once, side by side (the program's
  // script would ask for its code only once it has run), and go on downloading while the
  // WebGL context is made, which takes a while.
  const code = fetch("zenbloc.wasm", { credentials: "same-origin" });
  code.catch(() => {});  // a failure is told when the program asks for its code
  const prefetched = prefetchPack();
  // The program's own context, made here with the attributes its WebGL backend asks for
  // (the browser hands the program this one): the check costs no second context.
  const gl = canvas.getContext("webgl", { alpha: false, depth: false, stencil: false, antialias: false,
                                          premultipliedAlpha: false, preserveDrawingBuffer: false });
  if (!gl) {
    if (prefetched) prefetched.cancel();
    fail("This browser has WebGL switched off or missing, which the game needs to draw. Please turn it on or use another browser.");
    return;
  }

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

  // A WebP picture (bytes or a Blob) decoded by the browser, off the main thread, as it is:
  // straight alpha, no colour conversion.
  function decodeWebp(bytes) {
    return createImageBitmap(new Blob([bytes], { type: "image/webp" }), { premultiplyAlpha: "none", colorSpaceConversion: "none" });
  }

  // The pack's WebP pictures, decoded by the browser (off the main thread) into
  // `zenPictures` by their paths, for the program to upload as textures. The pack holds
  // the menu's pictures, and stand-ins for the others (PATH.later gives the address of the
  // real one). Resolves once the pack's pictures are decoded (those of `early`, decoded
  // from the prefetched pack, are taken as they are); a driven page fetches the
  // real ones first (it reads pictures back at once). A played page fetches them once the
  // menu shows (fetchLater), their sizes in `zenPictureSizes` meanwhile.
  function decodePictures(early) {
    const pictures = (globalThis.zenPictures = new Map());
    const sizes = (globalThis.zenPictureSizes = new Map());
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
    const noteOf = (path) => {
      const note = path + ".later";
      return Module.FS.analyzePath(note).exists ? Module.FS.readFile(note, { encoding: "utf8" }).trim() : null;
    };
    const bytesOf = (path) => {
      const url = noteOf(path);
      if (!url) return Promise.resolve(Module.FS.readFile(path));
      Module.FS.unlink(path + ".later");
      return fetch(url).then((r) => {
        if (!r.ok) throw new Error(url + ": HTTP " + r.status);
        return r.arrayBuffer();
      }).then((b) => new Uint8Array(b));
    };
    const decode = (path) => (early.has(path) ? early.get(path) : bytesOf(path).then((bytes) => webpSize(bytes) && decodeWebp(bytes)))
      .then((bitmap) => bitmap && pictures.set(path, bitmap));
    // The first bytes of a file: the header is all the size needs.
    const head = (path) => {
      const stream = Module.FS.open(path, "r");
      try {
        const bytes = new Uint8Array(32);
        return bytes.subarray(0, Module.FS.read(stream, bytes, 0, bytes.length, 0));
      } finally {
        Module.FS.close(stream);
      }
    };
    const now = [];
    for (const path of found) {
      const url = driven ? null : noteOf(path);
      const size = url && webpSize(head(path));
      if (!size) {
        now.push(path);
        continue;
      }
      sizes.set(path, size);
      fetchLater(path, url);
    }
    return Promise.all(now.map(decode));
  }

  // A picture the pack leaves for later, fetched once the menu shows: tried again after
  // 1 s, then twice as long each time up to 30 s, and at once when the browser reports the
  // network back; its address is in `zenPending` until it is decoded. Arrived before the
  // program asks for it, it waits in `zenPictures` as a pack picture does (its note gone);
  // asked for first, it fills the stand-in texture the program made (`zenAwaitLater`).
  const laterBytes = new Map(), awaiting = new Map();
  globalThis.zenAwaitLater = (url, texture) => {
    // Asked for again after it arrived (its texture made anew): filled from its bytes.
    if (laterBytes.has(url)) return decodeWebp(laterBytes.get(url)).then((bitmap) => globalThis.zenFillTexture(texture, bitmap));
    awaiting.set(url, texture);
  };
  function fetchLater(path, url) {
    const pending = globalThis.zenPending || (globalThis.zenPending = new Set());
    pending.add(url);
    let wait = 1000, timer = 0;
    const attempt = () => {
      timer = 0;
      let bytes = null;
      fetch(url).then((r) => {
        if (!r.ok) throw new Error("HTTP " + r.status);
        return r.blob();
      }).then((b) => decodeWebp((bytes = b))).then((bitmap) => {
        removeEventListener("online", again);
        laterBytes.set(url, bytes);
        const texture = awaiting.get(url);
        awaiting.delete(url);
        if (texture) {
          globalThis.zenFillTexture(texture, bitmap);
        } else {
          globalThis.zenPictures.set(path, bitmap);
          Module.FS.unlink(path + ".later");
        }
        pending.delete(url);
        // The last one wakes the game: a screen may wait for it.
        if (pending.size === 0) Module._zen_web_redraw();
      }, (e) => {
        console.info("picture: cannot fetch " + url + " (" + e + "), trying again in " + wait / 1000 + " s");
        timer = setTimeout(attempt, wait);
        wait = Math.min(30000, wait * 2);
      });
    };
    const again = () => {
      if (!timer) return;
      clearTimeout(timer);
      attempt();
    };
    addEventListener("online", again);
    zenbloc.later(attempt);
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
    const loader = fetch("assets-" + density + ".js", { signal: abort.signal })
      .then((response) => (response.ok ? response.text() : null)).catch(() => null);
    // The pack's own pictures (the loader's first line says where they lie), decoded as
    // soon as the pack is in, while the program still downloads or starts.
    const pictures = Promise.all([bytes, loader]).then(([buffer, text]) => {
      const line = "// pictures: ";
      const early = new Map();
      if (!buffer || !text || !text.startsWith(line)) return early;
      let index;
      try {
        index = JSON.parse(text.slice(line.length, text.indexOf("\n")));
      } catch (e) {
        return early;
      }
      for (const [path, [start, end]] of Object.entries(index))
        if (end <= buffer.byteLength) early.set(path, decodeWebp(new Uint8Array(buffer, start, end - start)));
      return early;
    });
    return { density, bytes, loader, pictures, cancel: () => abort.abort() };
  }

  let packing = false;
  let early = Promise.resolve(new Map());  // decoded pictures of the prefetched pack, by path
  window.Module = {
    canvas,
    // The code fetched above, compiled as it streams in (the browser keeps the compiled
    // code of a file it serves from its caches); where the server does not call it
    // WebAssembly, fetched again and compiled whole.
    instantiateWasm(imports, received) {
      const whole = () => fetch("zenbloc.wasm").then((r) => r.arrayBuffer()).then((b) => WebAssembly.instantiate(b, imports));
      code.then((response) => {
        if (!response.ok) throw new Error("zenbloc.wasm: HTTP " + response.status);
        if (typeof WebAssembly.instantiateStreaming !== "function") return whole();
        return WebAssembly.instantiateStreaming(response, imports).catch(whole);
      }).then((made) => received(made.instance, made.module), (e) => {
        console.error(String(e));
        fail("The game could not be loaded. Please reload the page.");
      });
      return {};
    },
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
      const load = (bytes, loader) => {
        // The packer's loader takes the fetched bytes instead of fetching them again.
        if (bytes) Module.getPreloadedPackage = (name, size) => (bytes.byteLength === size ? bytes : null);
        packing = true;
        const s = document.createElement("script");
        if (loader) {
          s.textContent = loader;
        } else {
          s.src = "assets-" + density + ".js";
          s.onerror = () => fail("The game's pictures and sounds could not be loaded. Please reload the page.");
        }
        document.body.appendChild(s);
      };
      if (prefetched && prefetched.density === density) {
        early = prefetched.pictures;
        Promise.all([prefetched.bytes, prefetched.loader]).then(([bytes, loader]) => load(bytes, loader));
      } else {
        if (prefetched) prefetched.cancel();
        load(null);
      }
    },
    monitorRunDependencies(left) {
      if (!packing || left !== 0) return;
      packing = false;
      fill.style.width = "100%";
      early.then(decodePictures).then(() => oneTab(() => Module.callMain(args())),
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
