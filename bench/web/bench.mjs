// The web build's start-up and idle figures on a phone (390 x 844 CSS pixels, ratio 3,
// touch) in Debian's headless Chromium: node bench/web/bench.mjs SITE_DIR [RUNS] [--start]
// Prints medians of RUNS (default 5) runs; --start gives the start figures alone (no idle
// menu, no pops). "Slow phone" is a CPU throttled 4 times and a
// line of 9 Mbit/s down, 2 Mbit/s up and 40 ms round trip. A benchmark, not a test: it
// fails only when the page does not start.
import { launch, serve } from "../../tests/web/harness.mjs";
import { groupCell, tapAt } from "./board.mjs";

const startOnly = process.argv.includes("--start");
const [site, runsArg] = process.argv.slice(2).filter((a) => a !== "--start");
if (!site) {
  console.error("usage: node bench/web/bench.mjs SITE_DIR [RUNS] [--start]");
  process.exit(2);
}
const RUNS = Number(runsArg || 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// In every page: the time from navigation of the first animation frame that shows the
// menu, and a count of the animation frames the page asks for. The game tells the page on
// the frame that draws the menu (zenbloc.shownAt); the frame after it is the first that
// shows it. The look costs nothing per frame (reading the game's state would add to each
// frame it measures).
const marks = () => {
  let asked = 0;
  const real = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) => { ++asked; return real(f); };
  window.framesAsked = () => asked;
  const look = () => {
    const z = window.zenbloc;
    if (z && z.shownAt !== undefined && !z.driven) { window.menuAt = performance.now(); return; }
    real(look);
  };
  real(look);
};

async function slow(page, on) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: on ? 4 : 1 });
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", on
    ? { offline: false, latency: 40, downloadThroughput: 9e6 / 8, uploadThroughput: 2e6 / 8 }
    : { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  return cdp;
}

// Opens the page and resolves to the menu's first frame in ms from navigation.
async function menuTime(context, url, throttled) {
  const page = await context.newPage();
  const cdp = await slow(page, throttled);
  await page.goto(url);
  await page.waitForFunction(() => window.menuAt !== undefined, null, { timeout: 120000, polling: 50 });
  const at = await page.evaluate(() => window.menuAt);
  const st = await page.evaluate(() => window.zenbloc.state());
  if (st.scene !== "scene_menu" || !(st.presents > 0)) throw new Error("told of the menu before it was drawn: " + st.scene);
  return { page, cdp, at };
}

// Main-thread script and task time of the page over `ms`, in percent, and frames asked.
async function idle(page, cdp, ms) {
  await cdp.send("Performance.enable");
  const metric = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const a = await metric(), fa = await page.evaluate(() => window.framesAsked());
  await page.waitForTimeout(ms);
  const b = await metric(), fb = await page.evaluate(() => window.framesAsked());
  return { busy: (100 * (b.TaskDuration - a.TaskDuration)) / (ms / 1000), rafs: ((fb - fa) * 1000) / ms };
}

// From the menu, Play, then POPS pops by touch: the longest frame (script time, ms) of
// the first pop and of the later ones.
const POPS = 4;
async function pops(page) {
  const play = await page.evaluate(() => window.zenbloc.state().controls.btn_play);
  await tapAt(page, play.x, play.y);
  const worst = [];
  for (let n = 0; n < POPS; ++n) {
    const group = await groupCell(page);
    if (!group) break;
    const cell = group.at;
    const seen = await page.evaluate(() => window.zenbloc.state().frame_ms.length);
    await tapAt(page, cell[0], cell[1]);
    await page.waitForTimeout(1500);  // bursts, particles, falling blocks, the score
    const frames = (await page.evaluate(() => window.zenbloc.state().frame_ms)).slice(seen);
    worst.push(Math.max(0, ...frames));
  }
  if (worst.length < 2) throw new Error("the game ended before its second pop");
  return { first: worst[0], later: Math.max(...worst.slice(1)) };
}

const server = await serve(site);
const url = server.url + "index.html";
const figures = { first: [], cachedSlow: [], cachedFast: [], idleRafs: [], idleBusy: [], idleBusySlow: [],
                  firstPop: [], laterPops: [] };
for (let run = 0; run < RUNS; ++run) {
  const browser = await launch();
  try {
    const ctx = browser.context;
    await ctx.addInitScript(marks);
    const first = await menuTime(ctx, url, true);
    figures.first.push(first.at);
    await first.page.evaluate(() => window.zenbloc.offline);
    await first.page.close();
    const cachedSlow = await menuTime(ctx, url, true);
    figures.cachedSlow.push(cachedSlow.at);
    if (!startOnly) {
      await cachedSlow.page.waitForTimeout(2000);  // the menu's entrance settles
      const slowIdle = await idle(cachedSlow.page, cachedSlow.cdp, 2000);
      figures.idleBusySlow.push(slowIdle.busy);
      const popped = await pops(cachedSlow.page);
      figures.firstPop.push(popped.first);
      figures.laterPops.push(popped.later);
    }
    await cachedSlow.page.close();
    const cachedFast = await menuTime(ctx, url, false);
    figures.cachedFast.push(cachedFast.at);
    if (!startOnly) {
      await cachedFast.page.waitForTimeout(2000);
      const fastIdle = await idle(cachedFast.page, cachedFast.cdp, 2000);
      figures.idleRafs.push(fastIdle.rafs);
      figures.idleBusy.push(fastIdle.busy);
    }
    await cachedFast.page.close();
  } finally {
    await browser.close();
  }
}
await server.close();
const line = (name, xs, unit, digits = 0) =>
  console.log(`${name.padEnd(58)} ${median(xs).toFixed(digits).padStart(8)} ${unit}   (runs: ${xs.map((x) => x.toFixed(digits)).join(", ")})`);
console.log(`web build on a phone, medians of ${RUNS} runs`);
line("first visit, slow phone: navigation to the menu's first frame", figures.first, "ms");
line("cached start, slow phone: navigation to the menu's first frame", figures.cachedSlow, "ms");
line("cached start: navigation to the menu's first frame", figures.cachedFast, "ms");
if (startOnly) process.exit(0);
line("idle menu: animation frames asked for", figures.idleRafs, "per s", 1);
line("idle menu: main-thread busy", figures.idleBusy, "%", 2);
line("idle menu, slow phone: main-thread busy", figures.idleBusySlow, "%", 2);
line("slow phone: longest frame of a game's first pop (script)", figures.firstPop, "ms", 1);
line(`slow phone: longest frame of pops 2 to ${POPS} (script)`, figures.laterPops, "ms", 1);
