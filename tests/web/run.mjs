// Browser tests of the web build: node tests/web/run.mjs SITE_DIR NATIVE_BINARY
// Each case opens the built site in Debian's headless Chromium with a phone's screen
// (390 x 844 CSS pixels at a device pixel ratio of 3, touch) and a fresh profile.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { launch, serve } from "./harness.mjs";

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

/// Plays a seeded game: Play, then up to `moves` pops of the first group, then reads the
/// state and every stored key. `send` takes a request object and resolves to its answer.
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
    if (!cell) break;
    await ask({ cmd: "tap_cell", col: cell.col, row: cell.row });
    await ask({ cmd: "advance", ms: 1500 });
  }
  const end = await ask({ cmd: "state" });
  const events = await ask({ cmd: "events" });
  const keys = [...new Set(events.events.filter((e) => e.kind === "store").map((e) => e.key))].sort();
  const stored = {};
  for (const key of keys) stored[key] = (await ask({ cmd: "store_get", key })).value;
  return { transcript, matrix: end.grid.matrix, game: end.game, stored };
}

function nativeDriver(args) {
  const data = mkdtempSync(join(tmpdir(), "zenbloc-native-"));
  const child = spawn(nativeBinary, ["--headless", "--driver", "--data-dir", data, ...args], { stdio: ["pipe", "pipe", "ignore"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (l) => waiting.shift()(JSON.parse(l)));
  return {
    send: (req) => new Promise((ok) => { waiting.push(ok); child.stdin.write(JSON.stringify(req) + "\n"); }),
    close: () => { child.kill(); rmSync(data, { recursive: true, force: true }); },
  };
}

// ---- the cases ----------------------------------------------------------------------------

const cases = [
  ["a phone plays by touch: the menu, Play, a group pops and the score grows", async (url, context) => {
    const page = await openPage(context, url + "index.html");
    const menu = await waitState(page, (s) => s.scene === "scene_menu", "the menu");
    check(menu.scale > 0, "the content is laid out on the canvas");
    check(await page.evaluate(() => [canvas.width, canvas.height].join("x")) === `${390 * DPR}x${844 * DPR}`,
          "the canvas has the device's pixels");
    check((await colourCount(page)) > 50, "the menu is drawn, not blank");
    await tapControl(page, "btn_play");
    const after = await popGroup(page);
    check(after.game.score > 0, "the pop scored");
    check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
  }],

  ["the seeded game in the browser matches the native one move for move", async (url, context) => {
    const args = ["--seed", "11", "--device", "640x960", "--wall-clock", String(WALL_CLOCK)];
    const page = await openPage(context, url + `index.html?driver&seed=11&device=640x960&wall_clock=${WALL_CLOCK}`);
    const web = await seededGame((req) => page.evaluate((l) => JSON.parse(window.zenbloc.driver(l)), JSON.stringify(req)), 12);
    const native = nativeDriver(args);
    let desk;
    try {
      desk = await seededGame(native.send, 12);
    } finally {
      native.close();
    }
    check(web.game.score > 0, "the seeded game scored");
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

  ["a move, then a reload at once: the saved game comes back", async (url, context) => {
    const page = await openPage(context, url + "index.html");
    await tapControl(page, "btn_play");
    const dealt = await waitState(page, gameReady, "the board");
    await popGroup(page);
    const saved = await page.evaluate(() => localStorage.getItem("zenbloc/MoveData"));
    check(saved, "the move is stored");
    await page.reload();
    await page.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 30000 });
    check(await page.evaluate(() => localStorage.getItem("zenbloc/MoveData")) === saved, "the stored move survived");
    await waitState(page, (s) => s.scene === "scene_menu", "the menu");
    await tapControl(page, "btn_play");
    const back = await waitState(page, gameReady, "the board");
    check(JSON.stringify(back.grid.matrix) === JSON.stringify(dealt.grid.matrix), "the saved board came back");
    check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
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

const server = await serve(site);
let failed = 0;
for (const [name, run] of cases) {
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
console.log(failed ? `${failed} of ${cases.length} browser tests failed` : `all ${cases.length} browser tests passed`);
process.exit(failed ? 1 : 0);
