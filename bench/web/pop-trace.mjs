// Where a pop's busiest frame goes, from a timeline trace of the page on a phone profile:
//   NODE_PATH=build-web/node/node_modules node bench/web/pop-trace.mjs SITE_DIR [RUNS] [RATE]
// Each run opens the site once (to fill its offline copy), then a cached start of
// `index.html?seed=7` (the same board every run) at a CPU throttle of RATE (default 4),
// plays POPS pops by touch and prints, per pop, its points, the busiest animation frame's
// wall and thread time, and the WebAssembly functions compiled inside that frame (V8
// compiles a function the first time it runs), and how long the menu's rehearsal of a pop
// took (its idle task, before Play). Medians over RUNS (default 3).
import { launch, serve } from "../../tests/web/harness.mjs";
import { groupCell, tapAt } from "./board.mjs";

const [site, runsArg, rateArg] = process.argv.slice(2);
if (!site) {
  console.error("usage: node bench/web/pop-trace.mjs SITE_DIR [RUNS] [RATE]");
  process.exit(2);
}
const RUNS = Number(runsArg || 3), RATE = Number(rateArg || 4), POPS = 4;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const CATEGORIES = ["devtools.timeline", "v8.wasm", "disabled-by-default-v8.wasm.detailed"];

// The trace events of `action`, run while tracing.
async function traced(cdp, action) {
  const events = [];
  const collect = (e) => events.push(...e.value);
  cdp.on("Tracing.dataCollected", collect);
  const complete = new Promise((ok) => cdp.once("Tracing.tracingComplete", ok));
  await cdp.send("Tracing.start", { traceConfig: { includedCategories: CATEGORIES }, transferMode: "ReportEvents" });
  await action();
  await cdp.send("Tracing.end");
  await complete;
  cdp.off("Tracing.dataCollected", collect);
  return events;
}

// The busiest animation frame of `events` and the compiles inside it.
function busiest(events) {
  const frames = events.filter((e) => e.name === "FireAnimationFrame" && e.ph === "X");
  if (!frames.length) return { wall: 0, thread: 0, compiled: 0, compileMs: 0 };
  const top = frames.reduce((a, e) => ((e.tdur ?? e.dur) > (a.tdur ?? a.dur) ? e : a));
  const compiles = events.filter((e) => e.name === "wasm.CompileBaseline" && e.tid === top.tid && e.ts >= top.ts &&
                                        e.ts <= top.ts + top.dur);
  return { wall: top.dur / 1000, thread: (top.tdur ?? top.dur) / 1000, compiled: compiles.length,
           compileMs: compiles.reduce((s, e) => s + e.dur, 0) / 1000 };
}

async function run(url) {
  const browser = await launch();
  try {
    const first = await browser.context.newPage();
    await first.goto(url);
    await first.waitForFunction(() => window.zenbloc && window.zenbloc.started && window.zenbloc.offline, null,
                                { timeout: 60000 });
    await first.evaluate(() => window.zenbloc.offline);
    await first.close();
    const page = await browser.context.newPage();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: RATE });
    await page.goto(url);
    await page.waitForFunction(() => {
      const z = window.zenbloc;
      return z && z.started && z.state().scene === "scene_menu" && z.state().presents > 0;
    }, null, { timeout: 60000, polling: 50 });
    await page.waitForTimeout(2000);  // the menu's entrance settles
    const play = await page.evaluate(() => window.zenbloc.state().controls.btn_play);
    await tapAt(page, play.x, play.y);
    const pops = [];
    const warmUp = (await page.evaluate(() => window.zenbloc.state())).warm_up;
    for (let n = 0; n < POPS; ++n) {
      const group = await groupCell(page);
      if (!group) throw new Error("the seeded game ended before pop " + (n + 1));
      const events = await traced(cdp, async () => {
        await tapAt(page, group.at[0], group.at[1]);
        await page.waitForTimeout(1500);  // bursts, particles, falling blocks, the score
      });
      const after = await page.evaluate(() => window.zenbloc.state());
      pops.push({ points: (after.game ? after.game.score : 0) - group.score, ...busiest(events) });
    }
    return { pops, warmUp };
  } finally {
    await browser.close();
  }
}

const server = await serve(site);
const runs = [];
try {
  for (let r = 0; r < RUNS; ++r) runs.push(await run(server.url + "index.html?seed=7"));
} finally {
  await server.close();
}
console.log(`pops of a seeded game at a ${RATE}x CPU throttle, busiest frame of each, medians of ${RUNS} runs`);
const warmed = runs.filter((r) => r.warmUp && r.warmUp.ran);
console.log(warmed.length === runs.length
  ? `warm-up before Play: ${warmed[0].warmUp.pops} rehearsed pops, its idle task ${median(warmed.map((r) => r.warmUp.ms)).toFixed(1)} ms`
  : `warm-up before Play: ran in ${warmed.length} of ${runs.length} runs` +
    (runs.some((r) => r.warmUp) ? "" : " (the page reports none)"));
for (let n = 0; n < POPS; ++n) {
  const of = (k) => median(runs.map((r) => r.pops[n][k]));
  console.log(`pop ${n + 1} (+${of("points")} points): wall ${of("wall").toFixed(1)} ms, thread ${of("thread").toFixed(1)} ms, ` +
              `${of("compiled")} functions compiled in ${of("compileMs").toFixed(1)} ms`);
}
