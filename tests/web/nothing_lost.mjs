// Browser tests that nothing the player has is lost: leaving the page (reload, closed tab,
// navigation away, frozen), a full local storage, a second tab of the origin; and the
// page's answers to hostile driver lines and options, the same as the native build's.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

/// The cases, on the helpers of run.mjs (`t`): openPage, waitState, tapControl, popGroup,
/// gameReady, check, nativeBinary.
export function nothingLostCases(t) {
  const { openPage, waitState, tapControl, popGroup, gameReady, check, nativeBinary } = t;

  /// From the menu, Play continues the saved game: its board, score, stage and best.
  async function continued(page) {
    await waitState(page, (s) => s.scene === "scene_menu", "the menu");
    await tapControl(page, "btn_play");
    return waitState(page, gameReady, "the continued board");
  }

  function sameGame(back, before, how) {
    check(JSON.stringify(back.grid.matrix) === JSON.stringify(before.grid.matrix), `${how}: the board did not come back`);
    for (const field of ["score", "level", "best"])
      check(back.game[field] === before.game[field],
            `${how}: ${field} came back as ${back.game[field]}, was ${before.game[field]}`);
  }

  /// The page, with the rating prompt answered "No" once before (where the game has a page
  /// to be rated on, the prompt would cover the menu of a later start).
  async function openAnswered(context, url) {
    const page = await openPage(context, url + "index.html");
    const answered = await page.evaluate(() => {
      const was = localStorage.getItem("zenbloc/apprater") || "";
      localStorage.setItem("zenbloc/apprater", was.replace(/"toRate",\s*true/, '"toRate",false'));
      return localStorage.getItem("zenbloc/apprater") !== was;
    });
    check(answered, "the rating prompt's record is stored");
    return page;
  }

  /// Pops a group and lets the board settle; the state then.
  async function played(page) {
    await popGroup(page);
    return waitState(page, gameReady, "the settled board");
  }

  /// Two pops, and their score is the best (a new game's best is its score).
  async function playedTwice(page) {
    await played(page);
    const s = await played(page);
    check(s.game.score > 0 && s.game.best === s.game.score, "the best follows the score: " + JSON.stringify(s.game));
    return s;
  }

  /// A native driver that takes raw lines; its answers, and the process's standard error.
  function nativeRaw(args = []) {
    const data = mkdtempSync(join(tmpdir(), "zenbloc-native-"));
    const child = spawn(nativeBinary, ["--headless", "--driver", "--data-dir", data, ...args], { stdio: ["pipe", "pipe", "ignore"] });
    const lines = createInterface({ input: child.stdout });
    const waiting = [];
    lines.on("line", (l) => waiting.shift()(l));
    return {
      send: (raw) => new Promise((ok) => { waiting.push(ok); child.stdin.write(raw + "\n"); }),
      close: () => { child.kill(); rmSync(data, { recursive: true, force: true }); },
    };
  }

  return [
    ["a game in progress comes back after a reload, a closed tab and a navigation away, with no hiding first", async (url, context) => {
      let page = await openAnswered(context, url);
      await tapControl(page, "btn_play");
      let before = await playedTwice(page);
      const leaves = [
        ["a reload", async () => { await page.reload(); }],
        ["a closed tab", async () => { await page.close(); page = await context.newPage(); await page.goto(url + "index.html"); }],
        ["a navigation away", async () => { await page.goto("about:blank"); await page.goto(url + "index.html"); }],
      ];
      for (const [how, leave] of leaves) {
        await leave();
        await page.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 30000 });
        page.errors = [];
        page.on("pageerror", (e) => page.errors.push("exception: " + e.message));
        const back = await continued(page);
        sameGame(back, before, how);
        before = await played(page);  // and the game goes on, to be left the next way
        check(before.game.score > back.game.score, `${how}: the continued game scores`);
        check(page.errors.length === 0, `${how}: errors: ${page.errors.join("; ")}`);
      }
    }],

    ["hidden, left or frozen: the game is in local storage when the page's event returns, and plays on when back", async (url, context) => {
      const page = await openPage(context, url + "index.html");
      await tapControl(page, "btn_play");
      await playedTwice(page);
      const ways = [
        ["hidden", "visibilitychange", "visibilitychange"],
        ["left (the page cache keeps it)", "pagehide", "pageshow"],
        ["frozen", "freeze", "resume"],
      ];
      for (const [how, away, back] of ways) {
        const got = await page.evaluate(([away, back]) => {
          const keys = ["zenbloc/MoveData", "zenbloc/HighScoreSetting_score"];
          const stored = keys.map((k) => localStorage.getItem(k));
          keys.forEach((k) => localStorage.removeItem(k));  // taken away: only the event brings them back
          const hidden = (h) => {
            Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
            Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
          };
          const fire = (type, shown) => {
            hidden(!shown);
            const e = type.startsWith("page") ? new PageTransitionEvent(type, { persisted: true }) : new Event(type);
            (type.startsWith("page") ? window : document).dispatchEvent(e);
          };
          fire(away, false);
          const after = keys.map((k) => localStorage.getItem(k));  // read before anything else runs
          fire(back, true);
          return { stored, after };
        }, [away, back]);
        check(got.stored.every((v) => v !== null), `${how}: the game was stored before`);
        check(got.after.every((v) => v !== null), `${how}: the store when the event returned: ${JSON.stringify(got.after).slice(0, 200)}`);
        await played(page);
      }
    }],

    ["a local storage full to its quota still gives back the best and the saved game, and refuses writes with a report", async (url, context) => {
      let page = await openAnswered(context, url);
      await tapControl(page, "btn_play");
      const before = await playedTwice(page);
      await page.reload();
      // Filled by another script of the origin, to its last few characters.
      const filled = await page.evaluate(() => {
        let n = 0;
        for (let size = 1 << 20; size >= 1; size >>= 1) {
          const chunk = "x".repeat(size);
          for (;;) {
            try { localStorage.setItem("filler" + n, chunk); ++n; } catch (e) { break; }
          }
        }
        return n;
      });
      check(filled > 0, "the storage was filled");
      await page.reload();
      await page.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 30000 });
      const back = await continued(page);
      sameGame(back, before, "a full store");
      const next = await played(page);
      check(next.game.score > back.game.score, "the game goes on in a full store");
      await page.close();
      // The driver reads what the full store holds and reports the write it refuses.
      const driven = await openPage(context, url + "index.html?driver&seed=3");
      const ask = async (req) => JSON.parse(await driven.evaluate((l) => window.zenbloc.driver(l), JSON.stringify(req)));
      await ask({ cmd: "frames", n: 5 });
      const best = await ask({ cmd: "store_get", key: "HighScoreSetting_score" });
      // The store held the best of before it filled; the next game's best is stored where
      // its value fits the few characters left (a longer one is refused, and reported).
      check(best.ok && [back.game.best, next.game.best].includes(best.value.KEY_BEST),
            `the stored best reads back (${back.game.best} before, ${next.game.best} after): ` + JSON.stringify(best));
      const put = await ask({ cmd: "store_set", key: "filler_probe", value: "y".repeat(4096) });
      check(put.ok && put.persisted === false, "the refused write is reported: " + JSON.stringify(put));
    }],

    ["a second tab of the origin says the game is open in another one, writes nothing, and starts once that one closes", async (url, context) => {
      const first = await openPage(context, url + "index.html");
      await waitState(first, (s) => s.scene === "scene_menu", "the first tab's menu");
      await first.waitForTimeout(1500);  // start-up's writes are done
      const snapshot = () => first.evaluate(() => JSON.stringify(Object.entries(localStorage).sort()));
      const stored = await snapshot();
      const second = await context.newPage();
      await second.goto(url + "index.html");
      await second.locator("#message").waitFor({ state: "visible", timeout: 30000 });
      check((await second.locator("#message").textContent()).includes("open in another tab"), "the second tab names the other tab");
      await second.waitForTimeout(1500);
      check(!(await second.evaluate(() => window.zenbloc.started)), "the second tab started a game");
      check((await snapshot()) === stored, "the second tab wrote to the store");
      await first.close();
      await second.waitForFunction(() => window.zenbloc.started, null, { timeout: 30000 });
      await waitState(second, (s) => s.scene === "scene_menu", "the second tab's menu once the first closed");
      check(!(await second.locator("#message").isVisible()), "the message went with the game's start");
    }],

    ["hostile driver lines get the native driver's answers: a NUL byte, a line over 16 MiB, and one at the limit", async (url, context) => {
      const page = await openPage(context, url + "index.html?driver&seed=3");
      const web = (line) => page.evaluate((l) => window.zenbloc.driver(l), line);
      const native = nativeRaw(["--seed", "3"]);
      const limit = 16 * 1024 * 1024;
      const state = '{"cmd": "frames", "n": 1}';
      try {
        const lines = [
          ["a NUL byte after the object", state + "\u0000", false],
          ["a NUL byte inside a text", '{"cmd": "fra\u0000mes", "n": 1}', false],
          ["one byte over the limit", state + " ".repeat(limit + 1 - state.length), false],
          ["at the limit", state + " ".repeat(limit - state.length), true],
        ];
        for (const [what, line, ok] of lines) {
          const [w, n] = [await web(line), await native.send(line)];
          check(w === n, `${what}: the page answers ${w.slice(0, 200)}, the native driver ${n.slice(0, 200)}`);
          check(JSON.parse(w).ok === ok, `${what}: ${w.slice(0, 200)}`);
        }
      } finally {
        native.close();
      }
      const far = await page.evaluate(() => window.zenbloc.driver("x".repeat(64 * 1024 * 1024)));
      check(JSON.parse(far).ok === false && far.includes("longer than"), "a 64 MiB line: " + far.slice(0, 200));
      check(page.errors.length === 0, "errors: " + page.errors.join("; "));
    }],

    ["a device size the native game refuses gets the page's own message with the native error, not a blank page", async (url, context) => {
      for (const device of ["0x0", "0x960", "640x0", "99999999999x1", "wide"]) {
        const page = await context.newPage();
        const thrown = [];
        page.on("pageerror", (e) => thrown.push(e.message));
        await page.goto(url + `index.html?driver&device=${device}`);
        await page.locator("#message").waitFor({ state: "visible", timeout: 30000 });
        const shown = (await page.locator("#message").textContent()).trim();
        const desk = spawnSync(nativeBinary, ["--headless", "--driver", "--device", device], { input: "", encoding: "utf8" });
        check(desk.status !== 0 && shown.length > 0 && desk.stderr.includes(shown),
              `device ${device}: the page says "${shown}", the native game "${desk.stderr.trim()}" (${desk.status})`);
        check(thrown.length === 0, `device ${device}: uncaught ${thrown.join("; ")}`);
        check(!(await page.evaluate(() => window.zenbloc.started)), `device ${device}: the game started`);
        await page.close();
      }
    }],
  ];
}
