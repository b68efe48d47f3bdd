// The page around the WebAssembly game: checks what the browser must have, loads the
// program, then the art of the screen's density with a loading bar, and starts the game
// with the options of the query (`?driver&seed=7&device=390x844`, the command line's
// names with "_" for "-").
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

  const zenbloc = (window.zenbloc = {
    driven,
    started: false,
    startedAt: 0,
    fail,
    ready() {
      zenbloc.started = true;
      zenbloc.startedAt = performance.now();
      loading.style.display = "none";
    },
    // One driver request line in, its response line out (`?driver` pages only).
    driver(line) {
      if (!driven) throw new Error("the page is not driven: open it with ?driver");
      return call(Module._zen_web_driver, String(line));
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
      packing = true;
      const s = document.createElement("script");
      s.src = "assets-" + density + ".js";
      s.onerror = () => fail("The game's pictures and sounds could not be loaded. Please reload the page.");
      document.body.appendChild(s);
    },
    monitorRunDependencies(left) {
      if (!packing || left !== 0) return;
      packing = false;
      fill.style.width = "100%";
      Module.callMain(args());
    },
  };
  const program = document.createElement("script");
  program.src = "zenbloc.js";
  program.onerror = () => fail("The game could not be loaded. Please reload the page.");
  document.body.appendChild(program);
})();
