// The page as an installed app: kept by its service worker after one visit, playable with
// the network off, updated in the background only for the next start, and never left
// without a working version by an update cut short. Each case serves the site on its own
// server (its own origin), which it can switch to another build or stop.
import { spawnSync } from "node:child_process";
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, truncateSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "./harness.mjs";

const precache = fileURLToPath(new URL("../../web/precache.py", import.meta.url));
const worker = fileURLToPath(new URL("../../web/sw.js", import.meta.url));

// The phone's screen in output pixels: a driven page of this size fetches the @2x pack,
// as the played page of the phone does.
const PHONE = "device=1170x2532";

/// A copy of the built site as another build: its page's title ends in `name`, its pack
/// has other bytes, its service worker lists the copy's files. `spoil(dir)` then changes
/// the copy after its worker is written (a deployment caught half-way).
function otherBuild(site, name, spoil) {
  const dir = mkdtempSync(join(tmpdir(), "zenbloc-build-"));
  cpSync(site, dir, { recursive: true });
  const index = join(dir, "index.html");
  writeFileSync(index, readFileSync(index, "utf8").replace("</title>", " " + name + "</title>"));
  appendFileSync(join(dir, "assets-hi.data"), Buffer.alloc(1024));
  const r = spawnSync("python3", [precache, dir, worker], { encoding: "utf8" });
  if (r.status !== 0) throw new Error("precache.py failed: " + r.stderr);
  if (spoil) spoil(dir);
  return dir;
}

export function offlineCases({ site, check, openPage, waitState, findGroup }) {
  // One driver request through the page.
  const ask = async (page, req) => {
    const a = JSON.parse(await page.evaluate((l) => window.zenbloc.driver(l), JSON.stringify(req)));
    check(a.ok, "driver refused " + JSON.stringify(req) + ": " + JSON.stringify(a));
    return a;
  };

  // Plays the page's game through the driver, first group by first group, to the
  // game-over screen; returns the pops made and the final score.
  async function playToGameOver(page) {
    await ask(page, { cmd: "frames", n: 5 });
    await ask(page, { cmd: "tap_control", name: "btn_play" });
    await ask(page, { cmd: "advance", ms: 3000 });
    let pops = 0;
    for (let step = 0; step < 600; ++step) {
      const s = await ask(page, { cmd: "state" });
      if (Array.isArray(s.screens) && s.screens.includes("SCENE_GAMEOVER")) return { pops, score: s.game ? s.game.score : 0 };
      const cell = s.grid && s.grid.state === "GridStateDefault" && findGroup(s.grid.matrix);
      if (cell) {
        await ask(page, { cmd: "tap_cell", col: cell.col, row: cell.row });
        ++pops;
      }
      await ask(page, { cmd: "advance", ms: cell ? 1500 : 2000 });
    }
    throw new Error(`no game-over screen after ${pops} pops`);
  }

  // Opens the page and waits until its service worker keeps every file of the build.
  async function visit(context, url, path = "index.html") {
    const page = await openPage(context, url + path);
    await page.evaluate(() => window.zenbloc.offline);
    // Active, the worker claims the page (controllerchange may follow a moment later).
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 5000 });
    return page;
  }

  const cacheNames = (page) => page.evaluate(() => caches.keys());
  const title = (page) => page.evaluate(() => document.title);

  // Asks the browser to look for a new build now, as it does by itself on a later
  // visit; resolves to the state the new worker ends in ("installed" or "redundant").
  const lookForUpdate = (page) => page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update().catch(() => {});
    const w = reg.installing || reg.waiting;
    if (!w) return "none";
    if (w.state === "installed") return w.state;
    return new Promise((done) => w.addEventListener("statechange", () => {
      if (w.state === "installed" || w.state === "redundant") done(w.state);
    }));
  });

  return [
    ["a second start fetches none of the game's files and no /v1/ call is kept; an idle menu asks for no animation frame and a touch wakes it", async (_, context) => {
      await context.addInitScript(() => {
        let asked = 0;
        const real = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (f) => { ++asked; return real(f); };
        window.framesAsked = () => asked;
      });
      const server = await serve(site);
      try {
        await (await visit(context, server.url)).close();
        server.requests.length = 0;
        const page = await openPage(context, server.url + "index.html");
        await waitState(page, (s) => s.scene === "scene_menu", "the menu");
        const files = server.requests.filter((p) => p !== "/sw.js");  // the browser's look for a new build
        check(files.length === 0, "the second start fetched " + files.join(", "));
        await page.waitForTimeout(2500);  // the menu's entrance ends
        const [asked, drawn] = await page.evaluate(() => [window.framesAsked(), window.zenbloc.state().presents]);
        await page.waitForTimeout(1000);
        const idle = await page.evaluate(() => window.framesAsked());
        check(idle === asked, `the idle menu asked for ${idle - asked} animation frames in 1 s`);
        const s = await page.evaluate(() => window.zenbloc.state());
        const c = s.controls.btn_setting;
        await page.touchscreen.tap((s.offset_x + c.x * s.scale) / 3, (s.offset_y + c.y * s.scale) / 3);
        await waitState(page, (st) => st.presents > drawn, "a frame drawn for the touch", 1000);
        check(page.errors.length === 0, "errors: " + page.errors.join("; "));
        // The leaderboard's calls always go to the server (here one without them: 404) and
        // are never kept.
        for (let i = 0; i < 2; ++i) await page.evaluate(() => fetch("v1/scores?top=10").then((r) => r.status));
        check(server.requests.filter((p) => p === "/v1/scores").length === 2, "a /v1/ call was answered without the server");
        const kept = await page.evaluate(async () => (await Promise.all((await caches.keys()).map(async (k) =>
          (await (await caches.open(k)).keys()).map((r) => r.url)))).flat());
        check(!kept.some((u) => u.includes("/v1/")), "a /v1/ call was kept: " + kept.join(", "));
      } finally {
        await server.close();
      }
    }],

    ["a screen whose density the page guesses wrong still loads the pack the program picks", async (_, context) => {
      const server = await serve(site);
      try {
        const page = await context.newPage();
        // A small window at ratio 3: the page guesses the dense pack, the program picks the other.
        await page.setViewportSize({ width: 160, height: 240 });
        page.errors = [];
        page.on("pageerror", (e) => page.errors.push(e.message));
        await page.goto(server.url + "index.html");
        await page.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 30000 });
        check(await page.evaluate(() => window.zenbloc.density) === "lo", "the program picks the plain pack for a small window");
        await waitState(page, (s) => s.scene === "scene_menu", "the menu");
        check(server.requests.includes("/assets-lo.data"), "the plain pack was loaded");
        check(page.errors.length === 0, "errors: " + page.errors.join("; "));
      } finally {
        await server.close();
      }
    }],

    ["after one visit, a page opened with the network off plays a game to game over", async (_, context) => {
      const server = await serve(site);
      const first = await visit(context, server.url);
      await first.close();
      await server.close();  // nothing answers at the page's address any more
      await context.setOffline(true);
      const page = await openPage(context, server.url + "index.html?driver&seed=5&" + PHONE);
      const end = await playToGameOver(page);
      check(end.pops > 5 && end.score > 0, "a whole game was played offline: " + JSON.stringify(end));
      await page.close();  // one game per origin: the played page starts once this one is gone
      const played = await openPage(context, server.url + "index.html");
      await waitState(played, (s) => s.scene === "scene_menu", "the menu of a played page offline");
      check(page.errors.length === 0 && played.errors.length === 0, "errors: " + [...page.errors, ...played.errors].join("; "));
    }],

    ["an update arrives in the background and takes over only on the next start; the old cache goes then", async (_, context) => {
      const server = await serve(site);
      const next = otherBuild(site, "(next)");
      try {
        const old = await visit(context, server.url, "index.html?driver&seed=3&" + PHONE);
        const oldTitle = await title(old);
        const [oldCache] = await cacheNames(old);
        await ask(old, { cmd: "frames", n: 5 });
        await ask(old, { cmd: "tap_control", name: "btn_play" });
        await ask(old, { cmd: "advance", ms: 3000 });
        server.setRoot(next);
        check((await lookForUpdate(old)) === "installed", "the new build installs in the background");
        // Mid-game nothing changes: the running page keeps its version and plays on.
        const s = await ask(old, { cmd: "state" });
        const cell = findGroup(s.grid.matrix);
        await ask(old, { cmd: "tap_cell", col: cell.col, row: cell.row });
        await ask(old, { cmd: "advance", ms: 1500 });
        check((await ask(old, { cmd: "state" })).game.score > 0, "the running game goes on");
        check(await title(old) === oldTitle, "the running page kept its version");
        const both = await cacheNames(old);
        check(both.length === 2 && both.includes(oldCache), "the old version's cache stays while it runs: " + both);
        await old.close();
        const page = await openPage(context, server.url + "index.html");
        check(await title(page) === oldTitle + " (next)", "the next start runs the new build: " + (await title(page)));
        await waitState(page, (st) => st.scene === "scene_menu", "the new build's menu");
        await page.waitForFunction((name) => caches.keys().then((k) => k.length === 1 && k[0] !== name), oldCache, { timeout: 10000 });
        check(page.errors.length === 0 && old.errors.length === 0, "errors: " + [...page.errors, ...old.errors].join("; "));
      } finally {
        await server.close();
        rmSync(next, { recursive: true, force: true });
      }
    }],

    ["an update cut short (its pack half-downloaded) leaves the old version whole and working, offline too", async (_, context) => {
      const server = await serve(site);
      const half = otherBuild(site, "(half)", (dir) => {
        const pack = join(dir, "assets-hi.data");
        truncateSync(pack, Math.floor(statSync(pack).size / 2));
      });
      try {
        const old = await visit(context, server.url);
        const oldTitle = await title(old);
        const kept = await cacheNames(old);
        server.setRoot(half);
        check((await lookForUpdate(old)) === "redundant", "the broken update is given up");
        check(JSON.stringify(await cacheNames(old)) === JSON.stringify(kept), "no partial cache is left: " + (await cacheNames(old)));
        await old.close();
        await server.close();
        await context.setOffline(true);
        const page = await openPage(context, server.url + "index.html?driver&seed=9&" + PHONE);
        check(await title(page) === oldTitle, "the old version starts");
        await ask(page, { cmd: "frames", n: 5 });
        await ask(page, { cmd: "tap_control", name: "btn_play" });
        await ask(page, { cmd: "advance", ms: 3000 });
        const s = await ask(page, { cmd: "state" });
        const cell = findGroup(s.grid.matrix);
        await ask(page, { cmd: "tap_cell", col: cell.col, row: cell.row });
        await ask(page, { cmd: "advance", ms: 1500 });
        check((await ask(page, { cmd: "state" })).game.score > 0, "the old version plays");
        check(page.errors.length === 0, "errors: " + page.errors.join("; "));
      } finally {
        await server.close();
        rmSync(half, { recursive: true, force: true });
      }
    }],
  ];
}
