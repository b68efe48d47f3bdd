// The page served by the real leaderboard server: it plays with its own origin with no
// query, the name typed on the name panel (by the phone's keyboard, into the page's text
// field over the panel's name box) becomes the player, a finished game reaches the boards,
// and a game finished while the server is down waits in the outbox until the server is
// back on the same data.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

/// `zenbloc-server` on `port` (0: a free one); resolves to {url, port, stop} once it
/// prints the address it listens on.
function startServer(binary, site, data, port) {
  const child = spawn(binary, ["--port", String(port), "--host", "127.0.0.1", "--site", site, "--data-dir", data],
                      { stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (d) => { log += d; });
  const exited = new Promise((done) => child.on("exit", done));
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error("no 'listening on' line from the server: " + log)), 10000);
    child.on("exit", (code) => fail(new Error("the server ended with " + code + ": " + log)));
    createInterface({ input: child.stdout }).on("line", (line) => {
      const m = /^listening on (http:\/\/[^:]+:(\d+))$/.exec(line);
      if (!m) return;
      clearTimeout(timer);
      ok({ url: m[1] + "/", port: Number(m[2]), stop: () => { child.kill("SIGTERM"); return exited; } });
    });
  });
}

export function onlineCases({ site, check, openPage, findGroup, serverBinary, waitState, tapControl, popGroup, gameReady }) {
  const ask = async (page, req) => {
    const a = JSON.parse(await page.evaluate((l) => window.zenbloc.driver(l), JSON.stringify(req)));
    check(a.ok, "driver refused " + JSON.stringify(req) + ": " + JSON.stringify(a));
    return a;
  };
  const atMenu = (st) => JSON.stringify(st.screens) === '["SCENE_MENU"]';
  const shows = (screen) => (st) => Array.isArray(st.screens) && st.screens.includes(screen);
  const text = async (page, control, screen) =>
    ((await ask(page, { cmd: "controls", screen })).controls[control] || {}).text;

  // Advances the game until `pred(state)`; the page's requests run in real time meanwhile.
  async function until(page, pred, what, stepMs = 100) {
    const end = Date.now() + 30000;
    for (;;) {
      const s = await ask(page, { cmd: "state" });
      if (pred(s)) return s;
      if (Date.now() > end) throw new Error("timed out waiting for " + what + "; last state: " + JSON.stringify(s).slice(0, 300));
      await page.waitForTimeout(50);
      await ask(page, { cmd: "advance", ms: stepMs });
    }
  }

  // Taps a control of the menu, which takes taps once its entrance is over.
  async function tapAtMenu(page, control) {
    for (let i = 0; i < 10 && atMenu(await ask(page, { cmd: "state" })); ++i) {
      await ask(page, { cmd: "advance", ms: 1000 });
      await ask(page, { cmd: "tap_control", name: control });
      await ask(page, { cmd: "advance", ms: 500 });
    }
  }

  async function playToGameOver(page) {
    await tapAtMenu(page, "btn_play");
    await ask(page, { cmd: "advance", ms: 3000 });
    let s;
    for (let step = 0; step < 600; ++step) {
      s = await ask(page, { cmd: "state" });
      if (Array.isArray(s.screens) && s.screens.includes("SCENE_GAMEOVER")) return s.game.score;
      const cell = s.grid && s.grid.state === "GridStateDefault" && findGroup(s.grid.matrix);
      if (cell) await ask(page, { cmd: "tap_cell", col: cell.col, row: cell.row });
      await ask(page, { cmd: "advance", ms: cell ? 1500 : 2000 });
    }
    throw new Error("no game-over screen; last state: " + JSON.stringify(s).slice(0, 600));
  }


  // From the boards panel (escape) or the game-over screen (its home button) to the menu.
  async function backToMenu(page) {
    for (let i = 0; i < 20; ++i) {
      const s = await ask(page, { cmd: "state" });
      if (atMenu(s)) return;
      if (shows("SCENE_GAMEOVER")(s)) await ask(page, { cmd: "tap_control", name: "btn_home_gameover" });
      else await ask(page, { cmd: "key", name: "escape" });
      await ask(page, { cmd: "advance", ms: 1000 });
      await page.waitForTimeout(50);
    }
    const s = await ask(page, { cmd: "state" });
    throw new Error("not back at the menu: " + JSON.stringify(s.screens) + " " + JSON.stringify((await ask(page, { cmd: "controls" })).controls).slice(0, 600));
  }

  // The page after its start, any prompt over the menu declined.
  async function open(context, address) {
    const page = await openPage(context, address);
    await ask(page, { cmd: "advance", ms: 3000 });
    const s = await ask(page, { cmd: "state" });
    if (s.alerts && s.alerts.length) await ask(page, { cmd: "alert", button: 2 });
    return page;
  }

  // The page's text field and the name panel's box (the game's text entry) in CSS pixels:
  // {field: {x, y, w, h, focused, value} or null, box: {x, y, w, h} or null}.
  const textField = (page) => page.evaluate(() => {
    const s = window.zenbloc.state(), canvas = document.getElementById("canvas"), r = canvas.getBoundingClientRect();
    const k = r.width / canvas.width;
    const e = s.text_input;
    const box = e && { x: r.left + (s.offset_x + e.x * s.scale) * k, y: r.top + (s.offset_y + e.y * s.scale) * k,
                       w: e.w * s.scale * k, h: e.h * s.scale * k };
    const inputs = document.querySelectorAll("input");
    if (inputs.length > 1) throw new Error(inputs.length + " text fields on the page");
    const i = inputs[0];
    const b = i && i.getBoundingClientRect();
    return { box, field: i ? { x: b.left, y: b.top, w: b.width, h: b.height, focused: document.activeElement === i, value: i.value } : null };
  });
  const near = (a, b) => ["x", "y", "w", "h"].every((k) => Math.abs(a[k] - b[k]) < 1);
  const typedName = async (page) => ((await waitState(page, (s) => s.controls && s.controls.txt_name, "the name's text")).controls.txt_name.text);

  // The phone's way to the name panel: the field over its name box, focused by a tap there.
  async function tapNameBox(page) {
    const { box, field } = await textField(page);
    check(box && box.w > 100, "the name panel asks for no text entry: " + JSON.stringify(box));
    check(field && near(field, box), "the text field " + JSON.stringify(field) + " is not at the name box " + JSON.stringify(box));
    check(!field.focused, "the text field has the focus before any tap");
    await page.touchscreen.tap(box.x + box.w / 2, box.y + box.h / 2);
    check((await textField(page)).field.focused, "a tap on the name box does not focus its text field");
  }

  // The server of one case on fresh data, stopped after it.
  const withServer = (run) => async (_, context) => {
    const data = mkdtempSync(join(tmpdir(), "zenbloc-server-"));
    const server = await startServer(serverBinary, site, data, 0);
    try {
      await run(server, context);
    } finally {
      await server.stop();
      rmSync(data, { recursive: true, force: true });
    }
  };

  return [[
    "a phone on the server's page types its name on the keyboard, plays by touch and finds its row on the boards",
    withServer(async (server, context) => {
      // The phone's games provider: its first board asks for the name at once.
      const page = await openPage(context, server.url + "?model=iPhone");
      await waitState(page, (s) => s.scene === "scene_menu", "the menu");
      await page.waitForTimeout(1500);  // the menu's entrance
      await tapControl(page, "btn_highscore");
      // The panel takes keys once its entrance is over, when it asks for text entry.
      await waitState(page, (s) => s.name_panel && s.text_input, "the name panel taking text");
      // A key typed on the canvas is the field's text too; then the phone's keyboard types
      // into the field: each character once, an erased one gone, no more than the server takes.
      await page.keyboard.type("A");
      await waitState(page, (s) => s.controls && s.controls.txt_name && s.controls.txt_name.text === "A_", "the canvas's key typed");
      await tapNameBox(page);
      check((await textField(page)).field.value === "A", "the field does not hold the canvas's text");
      await page.keyboard.insertText("dx");
      await page.keyboard.press("Backspace");
      await page.keyboard.type("a");
      await waitState(page, (s) => s.controls.txt_name.text === "Ada_", "the typed name on the panel (it shows " + await typedName(page) + ")");
      await page.keyboard.insertText(" Lovelace of Ockham");
      const long = await waitState(page, (s) => s.controls.txt_name.text !== "Ada_", "the longer name");
      check(long.controls.txt_name.text === "Ada Lovelace of _" && (await textField(page)).field.value === "Ada Lovelace of ",
            "a name over 16 characters: the panel shows " + long.controls.txt_name.text + ", the field " + (await textField(page)).field.value);
      for (let i = 0; i < 13; ++i) await page.keyboard.press("Backspace");
      await waitState(page, (s) => s.controls.txt_name.text === "Ada_", "the name erased back to Ada");
      await page.keyboard.press("Enter");
      await waitState(page, (s) => s.player === "Ada" && shows("SCENE_BOARDS")(s), "Ada logged in on the boards", 15000);
      const after = await textField(page);
      check(after.field === null && after.box === null, "the text field outlives the name panel: " + JSON.stringify(after));
      await page.waitForTimeout(1000);  // the panel's entrance
      await tapControl(page, "btn_close");
      await waitState(page, atMenu, "the menu again");
      await page.waitForTimeout(1500);
      await tapControl(page, "btn_play");
      const over = shows("SCENE_GAMEOVER");
      let s = await popGroup(page);
      for (let pops = 1; !over(s); ++pops) {
        check(pops < 400, "the game did not end; last state: " + JSON.stringify(s).slice(0, 300));
        s = await waitState(page, (x) => over(x) || gameReady(x), "the next move or the game's end", 20000);
        if (!over(s)) s = await popGroup(page);
      }
      const score = s.game.score;
      await waitState(page, (x) => x.outbox === 0, "the game to reach the server", 15000);
      await tapControl(page, "btn_home_gameover");
      await waitState(page, atMenu, "the menu after the game");
      await page.waitForTimeout(1500);
      await tapControl(page, "btn_highscore");
      const row = (x, name) => ((x.controls || {})[name] || {}).text;
      s = await waitState(page, (x) => row(x, "txt_row1_name") === "Ada", "Ada's row on the boards", 15000);
      check(row(s, "txt_row1_value") === String(score), "the row shows " + row(s, "txt_row1_value") + ", not " + score);
      check(page.errors.length === 0, "console errors: " + page.errors.join("; "));
    })], [
    "a phone declining the name panel: the text field goes with it, and while the page is away; a rotation keeps its text",
    withServer(async (server, context) => {
      const page = await openPage(context, server.url + "?model=iPhone");
      await waitState(page, (s) => s.scene === "scene_menu", "the menu");
      await page.waitForTimeout(1500);
      await tapControl(page, "btn_highscore");
      await waitState(page, (s) => s.name_panel && s.text_input, "the name panel taking text");
      await tapNameBox(page);
      await page.keyboard.insertText("Bo");
      await waitState(page, (s) => s.controls.txt_name.text === "Bo_", "the typed name");
      // Frozen, the page has no field (no keyboard over it); back, the field is there again
      // with the typed text.
      await page.evaluate(() => document.dispatchEvent(new Event("freeze")));
      check((await textField(page)).field === null, "the text field stays while the page is away");
      await page.evaluate(() => document.dispatchEvent(new Event("resume")));
      const back = await textField(page);
      check(back.field && near(back.field, back.box) && back.field.value === "Bo",
            "the text field after the page is back: " + JSON.stringify(back));
      // Turned to landscape, the panel is laid out again: the field moves with its box and
      // keeps the typed text, and typing goes on from it.
      await page.setViewportSize({ width: 844, height: 390 });
      let turned = back;
      for (let i = 0; i < 100 && !(turned.box && turned.field && !near(turned.box, back.box)); ++i) {
        await page.waitForTimeout(50);
        turned = await textField(page);
      }
      check(turned.field && turned.box && !near(turned.box, back.box) && near(turned.field, turned.box) && turned.field.value === "Bo",
            "the text field after a rotation: " + JSON.stringify(turned) + ", before it " + JSON.stringify(back));
      await page.touchscreen.tap(turned.box.x + turned.box.w / 2, turned.box.y + turned.box.h / 2);
      await page.keyboard.insertText("b");
      await waitState(page, (x) => x.controls.txt_name.text === "Bob_", "the name typed on after the rotation");
      await page.keyboard.press("Escape");
      const s = await waitState(page, (x) => !x.name_panel, "the panel declined");
      check(s.player === null, "declining logged in " + s.player);
      const gone = await textField(page);
      check(gone.field === null && gone.box === null, "the text field outlives the declined panel: " + JSON.stringify(gone));
      check(page.errors.length === 0, "console errors: " + page.errors.join("; "));
    })], [
    "the page from the server plays online, and a game made offline arrives when the server is back",
    async (_, context) => {
      const data = mkdtempSync(join(tmpdir(), "zenbloc-server-"));
      let server = await startServer(serverBinary, site, data, 0);
      try {
        const address = (seed) => server.url + "?driver&device=1170x2532&model=iPhone&seed=" + seed;
        let page = await open(context, address(7));
        // The worker keeps the marked page: its check of the page's hash passed.
        const kept = await page.evaluate(() => Promise.race([
          window.zenbloc.offline.then((r) => Boolean(r)), new Promise((r) => setTimeout(() => r(false), 20000))]));
        check(kept, "the service worker did not keep the page the server marked");

        await ask(page, { cmd: "tap_control", name: "btn_highscore" });
        await ask(page, { cmd: "advance", ms: 500 });
        check((await ask(page, { cmd: "state" })).name_panel, "the trophy opens no name panel");
        await ask(page, { cmd: "text", text: "Ada" });
        await ask(page, { cmd: "key", name: "enter" });
        await until(page, shows("SCENE_BOARDS"), "the boards once logged in");
        await backToMenu(page);

        const score = await playToGameOver(page);
        await until(page, (st) => st.outbox === 0, "the game to reach the server");
        const rows = (await (await fetch(server.url + "v1/boards/Sunwhirl?scope=alltime")).json()).rows;
        check(rows.length === 1 && rows[0].name === "Ada" && rows[0].value === score,
              "the board has not Ada's " + score + ": " + JSON.stringify(rows));

        // With the server down, the page starts from the worker's copy, mark and all.
        await server.stop();
        await page.close();
        page = await open(context, address(8));  // another game than the first
        check(await page.evaluate(() => Boolean(document.querySelector('meta[name="zenbloc-server"]'))),
              "the page started offline has lost the server's mark");
        check((await ask(page, { cmd: "state" })).player === "Ada", "the player is not kept across starts");
        const second = await playToGameOver(page);
        await until(page, (st) => st.outbox === 1, "the game to wait in the outbox");
        await backToMenu(page);
        await tapAtMenu(page, "btn_highscore");
        await until(page, shows("SCENE_BOARDS"), "the boards panel");
        let status = "";
        for (let i = 0; i < 100 && status !== "offline"; ++i) {
          await ask(page, { cmd: "advance", ms: 200 });
          await page.waitForTimeout(50);
          status = await text(page, "txt_status", "SCENE_BOARDS");
        }
        check(status === "offline", "the boards panel shows " + JSON.stringify(status) + " with the server down");

        server = await startServer(serverBinary, site, data, server.port);
        // The outbox retries with a growing wait, up to a minute of the game's time.
        await until(page, (st) => st.outbox === 0, "the waiting game to arrive", 2000);
        const after = (await (await fetch(server.url + "v1/boards/Sunwhirl?scope=alltime")).json()).rows;
        check(after.length === 1 && after[0].name === "Ada" && after[0].value === Math.max(score, second),
              "after the restart the board has " + JSON.stringify(after) + " for " + score + " and " + second);
        // The browser logs each refused connection while the server is down; nothing else.
        const errors = page.errors.filter((e) => !e.includes("ERR_CONNECTION_REFUSED"));
        check(errors.length === 0, "console errors: " + errors.join("; "));
      } finally {
        await server.stop();
        rmSync(data, { recursive: true, force: true });
      }
    },
  ]];
}
