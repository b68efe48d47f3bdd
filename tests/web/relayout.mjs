// Browser test of a rotation: the played page turned from portrait to landscape lays the
// game out again as a fresh start in landscape does, with the same game.

export function relayoutCases(t) {
  const { check, openPage, waitState, tapControl, popGroup, gameReady } = t;

  /// The figures of the layout: the mapping to the canvas, the board's place and every
  /// control's place and size, in content units, to a millionth (an entrance tween lands
  /// on its end a rounding step away from a control placed there at once).
  function layout(s) {
    const r = (v) => Math.round(v * 1e6) / 1e6;
    const controls = {};
    for (const [name, c] of Object.entries(s.controls || {}))
      controls[name] = [r(c.x), r(c.y), r(c.width), r(c.height), c.visible];
    return { scale: r(s.scale), offset: [r(s.offset_x), r(s.offset_y)], board: [r(s.grid.x), r(s.grid.y)], controls };
  }
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

  return [
    ["a phone turned to landscape mid-game shows the layout of a fresh start in landscape, with the same game", async (url, context) => {
      const page = await openPage(context, url + "index.html");
      await waitState(page, (s) => s.scene === "scene_menu", "the menu");
      await tapControl(page, "btn_play");
      await popGroup(page);
      const portrait = await waitState(page, gameReady, "the board after the pop");
      await page.setViewportSize({ width: 844, height: 390 });
      const turned = await waitState(page, (s) => gameReady(s) && s.scale !== portrait.scale && s.grid.x !== portrait.grid.x,
                                     "the game laid out for landscape");
      check(turned.game.score === portrait.game.score && turned.game.level === portrait.game.level,
            "the rotation changed the score or the level");
      check(same(turned.grid.matrix, portrait.grid.matrix), "the rotation changed the board");
      check(await page.evaluate(() => canvas.width > canvas.height), "the canvas is landscape");
      check(page.errors.length === 0, "errors in the console: " + page.errors.join("; "));
      await page.close();  // one game per origin: the fresh start opens once this one is gone

      const fresh = await context.newPage();
      fresh.errors = [];
      fresh.on("pageerror", (e) => fresh.errors.push("exception: " + e.message));
      await fresh.setViewportSize({ width: 844, height: 390 });
      await fresh.goto(url + "index.html");
      await fresh.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 30000 });
      await waitState(fresh, (s) => s.scene === "scene_menu", "the fresh menu");
      await tapControl(fresh, "btn_play");
      await waitState(fresh, gameReady, "the fresh start's game");
      await fresh.waitForTimeout(1500);  // past the texts' entrance
      const want = await waitState(fresh, gameReady, "the fresh start's game");
      check(want.game.score === turned.game.score, `the fresh start goes on at ${want.game.score}, not ${turned.game.score}`);
      check(same(want.grid.matrix, turned.grid.matrix), "the fresh start shows another board");
      check(same(layout(want), layout(turned)),
            `the layouts differ:\n turned ${JSON.stringify(layout(turned))}\n fresh  ${JSON.stringify(layout(want))}`);
      check(fresh.errors.length === 0, "errors in the console: " + fresh.errors.join("; "));
    }],
  ];
}
