// Browser tests of the web build: node tests/web/run.mjs SITE_DIR NATIVE_BINARY
// Each case opens the built site in Debian's headless Chromium with a phone's screen
// (390 x 844 CSS pixels at a device pixel ratio of 3, touch) and a fresh profile.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { readFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { launch, serve } from "./harness.mjs";
import { offlineCases } from "./offline.mjs";
import { nothingLostCases } from "./nothing_lost.mjs";
import { onlineCases } from "./online.mjs";
import { relayoutCases } from "./relayout.mjs";

const [site, nativeBinary] = process.argv.slice(2);
if (!site || !nativeBinary) {
  console.error("usage: node tests/web/run.mjs SITE_DIR NATIVE_BINARY");
  process.exit(2);
}
const DPR = 3;
const WALL_CLOCK = 1700000000;

function check(ok, what) {
  if (!ok) throw new Error(what);
}

/// A page that records every console error and uncaught exception.
async function openPage(context, url) {
  const page = await context.newPage();
  page.errors = [];
  page.on("console", (m) => { if (m.type() === "error") page.errors.push("console: " + m.text()); });
  page.on("pageerror", (e) => page.errors.push("exception: " + e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 30000 });
  return page;
}

async function waitState(page, pred, what, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    const s = await page.evaluate(() => window.zenbloc.state());
    if (pred(s)) return s;
    if (Date.now() > until) throw new Error("timed out waiting for " + what + "; last state: " + JSON.stringify(s).slice(0, 400));
    await page.waitForTimeout(50);
  }
}

/// Content units to the page's CSS pixels.
function toPage(s, x, y) {
  return [(s.offset_x + x * s.scale) / DPR, (s.offset_y + y * s.scale) / DPR];
}

/// The first cell (by column, then from the top) with a neighbour of its colour.
function findGroup(matrix) {
  for (let c = 0; c < 10; ++c)
    for (let r = 0; r < 10; ++r) {
      const t = matrix[c][r];
      if (t && ((c + 1 < 10 && matrix[c + 1][r] === t) || (r + 1 < 10 && matrix[c][r + 1] === t)))
        return { col: c + 1, row: r + 11 };
    }
  return null;
}

async function tapControl(page, name) {
  const s = await waitState(page, (x) => x.controls && x.controls[name] && x.controls[name].visible, name);
  const c = s.controls[name];
  await page.touchscreen.tap(...toPage(s, c.x, c.y));
}

const gameReady = (s) =>
  s.scene === "scene_game" && s.grid && s.grid.state === "GridStateDefault" && s.game && findGroup(s.grid.matrix) !== null;

/// Touches a group of the board and waits until the score grows.
async function popGroup(page) {
  const before = await waitState(page, gameReady, "the board");
  const cell = findGroup(before.grid.matrix);
  check(cell, "the dealt board has a group");
  const [x, y] = await page.evaluate(([c, r]) => window.zenbloc.cell(c, r), [cell.col, cell.row]);
  await page.touchscreen.tap(...toPage(before, x, y));
  return waitState(page, (s) => s.game && s.game.score > before.game.score, "the score to grow", 5000);
}

/// Distinct colours in a picture of the page (sampled), decoded by the browser.
async function colourCount(page) {
  const png = (await page.screenshot()).toString("base64");
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  }, png);
}

// ---- the seeded game, through any driver ------------------------------------------------

/// Plays a seeded game: Play, then pops of the first group until the board has none left
/// (at most `moves`) and through the board's end, then reads the state and every stored
/// key. `send` takes a request object and resolves to its answer.
async function seededGame(send, moves) {
  const transcript = [];
  const ask = async (req) => {
    const a = await send(req);
    transcript.push(a);
    check(a.ok, "driver refused " + JSON.stringify(req) + ": " + JSON.stringify(a));
    return a;
  };
  await ask({ cmd: "frames", n: 5 });
  await ask({ cmd: "tap_control", name: "btn_play" });
  await ask({ cmd: "advance", ms: 3000 });
  for (let i = 0; i < moves; ++i) {
    const s = await ask({ cmd: "state" });
    const cell = s.grid && findGroup(s.grid.matrix);
    if (!cell) {
      // The end of the board: its bonus and banner, then a next stage (played on) or the
      // game's end.
      await ask({ cmd: "advance", ms: 6000 });
      const next = await ask({ cmd: "state" });
      if (next.grid && findGroup(next.grid.matrix)) continue;
      break;
    }
    await ask({ cmd: "tap_cell", col: cell.col, row: cell.row });
    await ask({ cmd: "advance", ms: 1500 });
  }
  const end = await ask({ cmd: "state" });
  const record = (await ask({ cmd: "record" })).record;
  const events = await ask({ cmd: "events" });
  const keys = [...new Set(events.events.filter((e) => e.kind === "store").map((e) => e.key))].sort();
  const stored = {};
  for (const key of keys) stored[key] = (await ask({ cmd: "store_get", key })).value;
  return { transcript, matrix: end.grid ? end.grid.matrix : null, game: end.game, stored, record };
}

function nativeDriver(args) {
  const data = mkdtempSync(join(tmpdir(), "zenbloc-native-"));
  const child = spawn(nativeBinary, ["--headless", "--driver", "--data-dir", data, ...args], { stdio: ["pipe", "pipe", "ignore"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (l) => waiting.shift()(JSON.parse(l)));
  return {
    send: (req) => new Promise((ok) => { waiting.push(ok); child.stdin.write(JSON.stringify(req) + "\n"); }),
    // Its data goes once it has ended: it may still be writing when told to.
    close: () => new Promise((done) => {
      const gone = () => { rmSync(data, { recursive: true, force: true }); done(); };
      if (child.exitCode !== null || child.signalCode !== null) return gone();
      child.once("exit", gone);
      child.kill();
    }),
  };
}

// ---- the cases ----------------------------------------------------------------------------

/// The size of a served file as a server sends it with gzip.
function gzipSize(path) {
  return gzipSync(readFileSync(join(site, path)), { level: 6 }).length;
}

/// The largest group of the board: its size and one of its cells.
function largestGroup(matrix) {
  const seen = new Set();
  let best = { size: 0, cell: null };
  for (let c = 0; c < 10; ++c)
    for (let r = 0; r < 10; ++r) {
      const t = matrix[c][r];
      if (!t || seen.has(c * 10 + r)) continue;
      const todo = [[c, r]];
      let size = 0;
      seen.add(c * 10 + r);
      while (todo.length) {
        const [x, y] = todo.pop();
        ++size;
        for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
          const nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx > 9 || ny > 9 || seen.has(nx * 10 + ny) || matrix[nx][ny] !== t) continue;
          seen.add(nx * 10 + ny);
          todo.push([nx, ny]);
        }
      }
      if (size > best.size) best = { size, cell: { col: c + 1, row: r + 11 } };
    }
  return best;
}

export const budgets = {};

const cases = [
  ["a phone plays a whole game by touch: the menu, Play, groups pop and the score grows, to the game-over screen", async (url, context) => {
    const page = await openPage(context, url + "index.html");
    const menu = await waitState(page, (s) => s.scene === "scene_menu", "the menu");
    check(menu.scale > 0, "the content is laid out on the canvas");
    check(await page.evaluate(() => [canvas.width, canvas.height].join("x")) === `${390 * DPR}x${844 * DPR}`,
          "the canvas has the device's pixels");
    check((await colourCount(page)) > 50, "the menu is drawn, not blank");
    await tapControl(page, "btn_play");
    const after = await popGroup(page);
    check(after.game.score > 0, "the pop scored");
    // On to the end, touch by touch: every board played out, each stage cleared or lost.
    const over = (s) => Array.isArray(s.screens) && s.screens.includes("SCENE_GAMEOVER");
    let pops = 1, s = after;
    const until = Date.now() + 240000;
    while (!over(s)) {
      check(Date.now() < until, `the game did not end after ${pops} pops; last state: ${JSON.stringify(s).slice(0, 300)}`);
      s = await waitState(page, (x) => over(x) || gameReady(x), "the next move or the game's end", 20000);
      if (over(s)) break;
      const grown = await popGroup(page);
      check(grown.game.score > s.game.score, "each pop scores");
      ++pops;
      s = grown;
    }
    budgets.touch = `${pops} pops by touch to the game-over screen`;
    check(pops > 5, "a whole game was played");
    check((await colourCount(page)) > 50, "the game-over screen is drawn, not blank");
    check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
  }],

  ["a seeded board played to its end in the browser matches the native one move for move, without an error", async (url, context) => {
    const args = ["--seed", "11", "--device", "640x960", "--wall-clock", String(WALL_CLOCK)];
    const page = await openPage(context, url + `index.html?driver&seed=11&device=640x960&wall_clock=${WALL_CLOCK}`);
    const native = nativeDriver(args);
    let web, desk;
    try {
      [web, desk] = await Promise.all([
        seededGame((req) => page.evaluate((l) => JSON.parse(window.zenbloc.driver(l)), JSON.stringify(req)), 200),
        seededGame(native.send, 200),
      ]);
    } finally {
      await native.close();
    }
    const taps = web.transcript.filter((a) => "x" in a && "y" in a).length - 1;  // less the Play button
    budgets.seeded = `${taps} moves to the game's end, stage ${web.record.stage}, score ${web.record.score}, identical in both builds`;
    check(taps > 10, "the board was played");
    check(web.record.score > 0, "the seeded game scored");
    check(web.record.stage >= 2, "the seeded game reached the second stage's deal");
    check(JSON.stringify(web.record) === JSON.stringify(desk.record), "the games' records differ");
    check(JSON.stringify(web.matrix) === JSON.stringify(desk.matrix), "the boards differ");
    check(JSON.stringify(web.game) === JSON.stringify(desk.game), `the game records differ: ${JSON.stringify(web.game)} vs ${JSON.stringify(desk.game)}`);
    check(JSON.stringify(web.stored) === JSON.stringify(desk.stored), "the stored records differ");
    for (let i = 0; i < desk.transcript.length; ++i)
      check(JSON.stringify(web.transcript[i]) === JSON.stringify(desk.transcript[i]),
            `answer ${i} differs:\n web    ${JSON.stringify(web.transcript[i]).slice(0, 300)}\n native ${JSON.stringify(desk.transcript[i]).slice(0, 300)}`);
    check(web.transcript.length === desk.transcript.length, "the transcripts differ in length");
    const shot = JSON.parse(await page.evaluate(() => window.zenbloc.driver('{"cmd": "screenshot"}')));
    check(shot.ok && Buffer.from(shot.png_base64, "base64").subarray(1, 4).toString() === "PNG", "screenshot answers a PNG");
    check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
  }],

  ["services: no ad network and no simulator, the high-score table, sharing through the clipboard", async (url, context) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
    const page = await openPage(context, url + "index.html");
    const foreign = [];
    page.on("request", (r) => { if (!r.url().startsWith(url) && !r.url().startsWith("data:")) foreign.push(r.url()); });
    await waitState(page, (st) => st.scene === "scene_menu", "the menu");
    await page.waitForTimeout(1500);  // the menu's entrance ends before its buttons answer
    await tapControl(page, "btn_highscore");
    // The leaderboards are the game's own high-score table, as on the desktop.
    await waitState(page, (st) => st.screens && st.screens.includes("SCENE_HIGHSCORE"), "the high-score table");
    const board = JSON.stringify(await page.evaluate(() => window.zenbloc.tree()));
    check(!board.includes("LEADERBOARDS") && !board.includes("(simulator)") && !board.includes("TEST ADVERTISEMENT"),
          "no leaderboard panel, simulator panel or test ad");
    await page.reload();
    await page.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 30000 });
    await waitState(page, (st) => st.scene === "scene_menu", "the menu");
    await page.waitForTimeout(1500);
    await tapControl(page, "btn_fb");
    const until = Date.now() + 5000;
    let copied = "";
    while (!copied && Date.now() < until) {
      await page.waitForTimeout(200);
      copied = await page.evaluate(() => navigator.clipboard.readText().catch(() => ""));
    }
    // The player's score and level with the game's own address, as the desktop shares them.
    check(copied === "Zenbloc Aurelian: I scored 0 points and reached Level 1!\n" + url,
          "sharing put the score and the page's address on the clipboard: " + JSON.stringify(copied));
    const after = await page.evaluate(() => window.zenbloc.state());
    check(after.alerts.some((a) => a.title === "Copied" && a.message === "Your score is on the clipboard, ready to paste."),
          "the copy is said: " + JSON.stringify(after.alerts));
    check(foreign.length === 0, "requests outside the page: " + foreign.join(", "));
    check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
  }],

  ["a rotation re-lays the canvas out; a hidden tab suspends the game (its board saved) and a shown one goes on", async (url, context) => {
    const page = await openPage(context, url + "index.html");
    await tapControl(page, "btn_play");
    const upright = await waitState(page, gameReady, "the board");
    await page.setViewportSize({ width: 844, height: 390 });
    const turned = await waitState(page, (st) => st.scale !== upright.scale, "a new layout");
    check(await page.evaluate(() => [canvas.width, canvas.height].join("x")) === `${844 * DPR}x${390 * DPR}`,
          "the canvas follows the screen");
    check(turned.scale < upright.scale, "the content shrinks to fit the lower screen");
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    await page.evaluate(() => localStorage.removeItem("zenbloc/MoveData"));  // the deal's save, taken away
    await setHidden(true);
    // The game saves its board when sent away, as on a phone.
    await page.waitForFunction(() => localStorage.getItem("zenbloc/MoveData") !== null, null, { timeout: 3000 });
    await setHidden(false);
    const after = await popGroup(page);  // and plays on when it shows again
    check(after.game.score > 0, "the game goes on after it shows again");
    check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
  }],

  ["a move, then a reload at once: the saved game comes back", async (url, context) => {
    const page = await openPage(context, url + "index.html");
    await tapControl(page, "btn_play");
    await waitState(page, gameReady, "the board");
    await popGroup(page);
    const moved = await waitState(page, gameReady, "the settled board");
    await page.reload();
    await page.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 30000 });
    check(await page.evaluate(() => localStorage.getItem("zenbloc/MoveData")) !== null, "the game is stored");
    await waitState(page, (s) => s.scene === "scene_menu", "the menu");
    await tapControl(page, "btn_play");
    const back = await waitState(page, gameReady, "the board");
    check(JSON.stringify(back.grid.matrix) === JSON.stringify(moved.grid.matrix) && back.game.score === moved.game.score,
          `the move came back: score ${back.game.score} of ${moved.game.score}`);
    check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
  }],

  ["fingers are told apart by their ids, and no browser gesture takes the page", async (url, context) => {
    const page = await openPage(context, url + "index.html");
    const menu = await waitState(page, (s) => s.scene === "scene_menu" && s.controls.btn_play && s.controls.btn_play.visible,
                                 "the menu");
    // Pointer events of two fingers, as a touch screen sends them, by their pointer ids.
    const finger = (type, id, x, y) => page.evaluate(([type, id, x, y]) => {
      document.querySelector("canvas").dispatchEvent(new PointerEvent(type, {
        pointerId: id, pointerType: "touch", isPrimary: id === 7, clientX: x, clientY: y, bubbles: true, cancelable: true }));
    }, [type, id, x, y]);
    const [px, py] = toPage(menu, menu.controls.btn_play.x, menu.controls.btn_play.y);
    // One finger holds Play; a second comes and goes in a corner with no control. Told
    // apart, the second one's lifting ends nothing and the first one's lifting presses Play;
    // merged into one touch, the second would take the press away from Play.
    await finger("pointerdown", 7, px, py);
    await finger("pointerdown", 9, 30, 30);
    await finger("pointerup", 9, 30, 30);
    await page.waitForTimeout(300);
    check((await page.evaluate(() => window.zenbloc.state())).scene === "scene_menu",
          "a second finger lifting elsewhere pressed Play");
    await finger("pointerup", 7, px, py);
    await waitState(page, (s) => s.scene === "scene_game", "Play pressed by the finger that held it");

    // Scrolling, pinching, double-tap zoom and the long-press menu are not the page's.
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
    const swipe = [[200, 600], [200, 300], [200, 100]];
    await touch("touchStart", [{ x: swipe[0][0], y: swipe[0][1], id: 3 }]);
    for (const [x, y] of swipe.slice(1)) await touch("touchMove", [{ x, y, id: 3 }]);
    await touch("touchEnd", []);
    await cdp.send("Input.synthesizePinchGesture", { x: 195, y: 422, scaleFactor: 2, gestureSourceType: "touch" });
    await page.touchscreen.tap(195, 700);
    await page.touchscreen.tap(195, 700);
    const view = await page.evaluate(() => ({ scrollY: window.scrollY, scrollX: window.scrollX, scale: visualViewport.scale }));
    check(view.scrollY === 0 && view.scrollX === 0 && view.scale === 1, "the page moved or zoomed: " + JSON.stringify(view));
    const refused = await page.evaluate(() => {
      const canvas = document.querySelector("canvas");
      const out = {};
      for (const type of ["contextmenu", "dblclick", "gesturestart", "touchstart", "touchmove"]) {
        const e = new Event(type, { cancelable: true, bubbles: true });
        canvas.dispatchEvent(e);
        out[type] = e.defaultPrevented;
      }
      out.touchAction = getComputedStyle(canvas).touchAction;
      return out;
    });
    check(Object.entries(refused).every(([k, v]) => k === "touchAction" ? v === "none" : v === true),
          "gestures the browser would act on: " + JSON.stringify(refused));
    check(page.errors.length === 0, "errors: " + page.errors.join("; "));
  }],

  ["audio opens with the first touch and nothing fails before it", async (url, context) => {
    const page = await openPage(context, url + "index.html");
    await waitState(page, (s) => s.scene === "scene_menu", "the menu");
    await page.waitForTimeout(500);  // the menu music asks to play before any gesture
    check((await page.evaluate(() => window.zenbloc.state().audio)) === "none", "no audio context before a gesture");
    check(page.errors.length === 0, "errors before the first touch: " + page.errors.join("; "));
    await tapControl(page, "btn_setting");
    await waitState(page, (s) => s.audio === "running", "a running audio context", 5000);
    check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
  }],

  ["a browser without WebAssembly or WebGL gets a clear message instead of the game", async (url, context) => {
    const missing = [
      ["WebAssembly", () => { delete window.WebAssembly; }],
      ["WebGL", () => {
        const real = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return /webgl/.test(kind) ? null : real.call(this, kind, ...rest);
        };
      }],
    ];
    for (const [what, removal] of missing) {
      const page = await context.newPage();
      await page.addInitScript(removal);
      await page.goto(url + "index.html");
      const text = await page.locator("#message").textContent();
      check(await page.locator("#message").isVisible() && text.includes(what), `no message naming ${what}: "${text}"`);
      check(!(await page.evaluate(() => window.zenbloc.started)), "the game did not start without " + what);
      await page.close();
    }
  }],

  ["a write the browser refuses keeps the value for the run and says so", async (url, context) => {
    // Local storage full: every write of ours throws as a quota error would.
    await context.addInitScript(() => {
      const real = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (String(key).startsWith("zenbloc/")) throw new DOMException("full", "QuotaExceededError");
        return real.call(this, key, value);
      };
    });
    const page = await openPage(context, url + "index.html?driver&seed=3");
    const ask = async (req) => JSON.parse(await page.evaluate((l) => window.zenbloc.driver(l), JSON.stringify(req)));
    await ask({ cmd: "frames", n: 5 });
    const refused = (await ask({ cmd: "events" })).events.filter((e) => e.kind === "store");
    check(refused.length > 0 && refused.every((e) => e.persisted === false), "start-up's writes are reported unwritten");
    const setting = await ask({ cmd: "store_get", key: "sound_enable" });
    check(setting.ok && setting.value !== null && setting.persisted === null, "the value lives on for the run: " + JSON.stringify(setting));
    await ask({ cmd: "tap_control", name: "btn_play" });
    await ask({ cmd: "advance", ms: 3000 });
    check((await ask({ cmd: "state" })).scene === "scene_game", "the game goes on");
  }],

  ["a stored value that does not decode is set aside and the game starts", async (url, context) => {
    const first = await openPage(context, url + "index.html");
    await first.evaluate(() => localStorage.setItem("zenbloc/sound_enable", "{not json"));
    await first.close();
    const page = await openPage(context, url + "index.html");
    await waitState(page, (s) => s.scene === "scene_menu", "the menu");
    check(await page.evaluate(() => localStorage.getItem("zenbloc.aside/sound_enable")) === "{not json",
          "the damaged value is kept aside");
  }],
];

cases.push(...nothingLostCases({ openPage, waitState, tapControl, popGroup, gameReady, check, nativeBinary }));

cases.push(
  ["budgets: a first visit downloads at most 2.5 MB before the menu plays, the program at most 1.5 MB (gzip)", async (url, context) => {
    server.requests.length = 0;
    const page = await openPage(context, url + "index.html");
    await waitState(page, (st) => st.scene === "scene_menu", "the menu");
    // What the page fetched before it showed the menu, and what once it had.
    await page.waitForFunction(() => window.zenbloc.shownAt !== undefined && globalThis.zenAudio &&
                               globalThis.zenAudio.later && globalThis.zenAudio.later.size === 0, null, { timeout: 20000 });
    const { shownAt, resources } = await page.evaluate(() => ({
      shownAt: window.zenbloc.shownAt,
      resources: performance.getEntriesByType("resource").map((e) => [new URL(e.name).pathname.slice(1), e.startTime]),
    }));
    const fetched = [...new Set(["index.html", ...resources.filter(([, at]) => at < shownAt).map(([p]) => p)])];
    const sizes = Object.fromEntries(fetched.map((p) => [p, gzipSize(p)]));
    const total = Object.values(sizes).reduce((a, b) => a + b, 0);
    const program = gzipSize("zenbloc.wasm") + gzipSize("zenbloc.js");
    check(fetched.includes("assets-hi.data") && !fetched.includes("assets-lo.data"), "a dense screen fetches only the @2x art");
    const packFetches = server.requests.filter((p) => p === "/assets-hi.data").length;
    check(packFetches === 1, `the pack was fetched ${packFetches} times`);
    check(!fetched.some((p) => p.startsWith("later/")), "what the menu does not show is fetched before it: " + fetched.join(", "));
    for (const later of ["later/music/background.mp3", "later/hi/img/sheet_game@2x.png"])
      check(resources.some(([p]) => p === later), `${later} is fetched once the menu shows`);
    budgets.download = `${(total / 1e6).toFixed(2)} MB (${fetched.length} files), program ${(program / 1e6).toFixed(2)} MB`;
    check(total <= 2.5e6, "the first visit downloads " + budgets.download);
    check(program <= 1.5e6, "the program is " + budgets.download);
  }],

  ["the game tells the page once the menu shows; no frame is drawn while the menu is idle", async (url, context) => {
    const page = await openPage(context, url + "index.html");
    await page.waitForFunction(() => window.zenbloc.shownAt !== undefined, null, { timeout: 30000 });
    const told = await page.evaluate(() => ({ at: window.zenbloc.shownAt, state: window.zenbloc.state() }));
    check(told.state.scene === "scene_menu" && told.state.presents > 0, "told before the menu was drawn: " + JSON.stringify(told.state).slice(0, 300));
    await page.waitForTimeout(1500);  // the menu's entrance settles
    const before = (await page.evaluate(() => window.zenbloc.state())).presents;
    await page.waitForTimeout(1000);
    const after = (await page.evaluate(() => window.zenbloc.state())).presents;
    budgets.idle = `${after - before} frames drawn in 1 s of idle menu`;
    check(after === before, budgets.idle);
    check(page.errors.length === 0, "errors: " + page.errors.join("; "));
  }],

  ["the first pops of a game decode no picture", async (url, context) => {
    // A fresh game (no saved one comes back): the largest group pops twice. The first pop
    // of a game shows things for the first time (bursts, the flying score): what they
    // draw was decoded while the menu showed.
    await context.addInitScript(() => localStorage.clear());
    const page = await openPage(context, url + "index.html?seed=1");
    await tapControl(page, "btn_play");
    let decoded = null;
    for (let round = 0; round < 2; ++round) {
      const s = await waitState(page, gameReady, "the board");
      if (decoded === null) decoded = s.textures;
      const group = largestGroup(s.grid.matrix);
      const [x, y] = await page.evaluate(([c, r]) => window.zenbloc.cell(c, r), [group.cell.col, group.cell.row]);
      const seen = s.frame_ms.length;
      await page.touchscreen.tap(...toPage(s, x, y));
      const after = await waitState(page, (st) => st.game.score > s.game.score, "the pop's score");
      await page.waitForTimeout(1500);  // bursts, particles, falling blocks, the score
      const end = await page.evaluate(() => window.zenbloc.state());
      check(end.frame_ms.length > seen, `the pop ran no frame (round ${round})`);
      check(after.textures === decoded && end.textures === decoded,
            `pop ${round + 1} of ${group.size} decoded ${end.textures - decoded} pictures`);
    }
    check(page.errors.length === 0, "errors: " + page.errors.join("; "));
  }],

  ["the idle menu rehearses a pop once, unseen: no frame drawn, the game dealt as the native one", async (url, context) => {
    await context.addInitScript(() => localStorage.clear());
    const page = await openPage(context, url + "index.html?seed=1");
    const s = await waitState(page, (st) => st.warm_up, "the warm-up's report");
    check(s.warm_up.ran && s.warm_up.pops >= 1 && s.warm_up.frames > 20 && s.warm_up.bursts > 0,
          "the warm-up: " + JSON.stringify(s.warm_up));
    await page.waitForTimeout(1500);  // the menu's entrance settles
    const before = (await page.evaluate(() => window.zenbloc.state())).presents;
    await page.waitForTimeout(1000);
    const idle = await page.evaluate(() => window.zenbloc.state());
    check(idle.presents === before, `after the warm-up the idle menu drew ${idle.presents - before} frames in 1 s`);
    check(idle.scene === "scene_menu" && !idle.grid, "the menu shows a board: " + JSON.stringify(idle).slice(0, 300));
    await tapControl(page, "btn_play");
    const board = await waitState(page, gameReady, "the board");
    const desk = nativeDriver(["--seed", "1"]);
    let native;
    try {
      for (const req of [{ cmd: "frames", n: 5 }, { cmd: "tap_control", name: "btn_play" }, { cmd: "advance", ms: 3000 }])
        await desk.send(req);
      native = (await desk.send({ cmd: "state" })).grid.matrix;
    } finally {
      await desk.close();
    }
    check(JSON.stringify(board.grid.matrix) === JSON.stringify(native), "the board is not the native game's of seed 1");
    check(page.errors.length === 0, "errors: " + page.errors.join("; "));
  }],

  ["the game screen's atlas is fetched again until it arrives; Play waits for it", async (url, context) => {
    let blocked = true, refused = 0;
    await context.route("**/later/hi/img/sheet_game@2x.png", (route) => {
      if (!blocked) return route.continue();
      ++refused;
      return route.abort("internetdisconnected");
    });
    const page = await openPage(context, url + "index.html");
    await waitState(page, (s) => s.scene === "scene_menu" && s.pictures_pending, "the menu, its atlas awaited");
    await tapControl(page, "btn_play");
    await page.waitForTimeout(1200);
    const held = await page.evaluate(() => window.zenbloc.state());
    check(held.scene === "scene_menu" && held.pictures_pending, "the board was shown without its atlas: " + JSON.stringify(held).slice(0, 300));
    check(refused >= 2, `the atlas was asked for ${refused} times in the first second`);
    blocked = false;
    const s = await waitState(page, (st) => gameReady(st) && !st.pictures_pending, "the board, once its atlas is there", 20000);
    check((await colourCount(page)) > 50, "the board is drawn");
    const errors = page.errors.filter((e) => !/Failed to load resource: net::ERR_INTERNET_DISCONNECTED/.test(e));
    check(s.controls && errors.length === 0, "errors: " + errors.join("; "));
  }],
);

cases.push(...offlineCases({ site, check, openPage, waitState, findGroup }));
cases.push(...relayoutCases({ check, openPage, waitState, tapControl, popGroup, gameReady }));
cases.push(...onlineCases({ site, check, openPage, findGroup, waitState, tapControl, popGroup, gameReady,
                           serverBinary: join(dirname(nativeBinary), "zenbloc-server") }));

// WEB_TESTS=pattern runs only the cases whose names match it.
const only = process.env.WEB_TESTS ? new RegExp(process.env.WEB_TESTS) : null;
const chosen = only ? cases.filter(([name]) => only.test(name)) : cases;
const server = await serve(site);
let failed = 0;
for (const [name, run] of chosen) {
  const browser = await launch();
  const started = Date.now();
  try {
    await run(server.url, browser.context);
    console.log(`PASS ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}\n     ${String(e.stack || e).split("\n").join("\n     ")}`);
  } finally {
    await browser.close();
  }
}
await server.close();
for (const [name, figure] of Object.entries(budgets)) console.log(`budget ${name}: ${figure}`);
console.log(failed ? `${failed} of ${chosen.length} browser tests failed` : `all ${chosen.length} browser tests passed`);
process.exit(failed ? 1 : 0);
