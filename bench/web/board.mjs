// What the web benchmarks share to play the page's board by touch.

/// Taps the page at content units (x, y) on a phone of ratio 3.
export async function tapAt(page, x, y) {
  const s = await page.evaluate(() => window.zenbloc.state());
  await page.touchscreen.tap((s.offset_x + x * s.scale) / 3, (s.offset_y + y * s.scale) / 3);
}

/// Waits for a board ready for a move; resolves to a cell of it with a neighbour of its
/// colour, in content units, and the score before the move ({at, score}), or null at the
/// game's end.
export async function groupCell(page) {
  const handle = await page.waitForFunction(() => {
    const s = window.zenbloc.state();
    if (Array.isArray(s.screens) && s.screens.includes("SCENE_GAMEOVER")) return { end: true };
    if (s.scene !== "scene_game" || !s.grid || s.grid.state !== "GridStateDefault") return null;
    const m = s.grid.matrix;
    for (let c = 0; c < m.length; ++c)
      for (let r = 0; r < m[c].length; ++r) {
        const t = m[c][r];
        if (t && ((c + 1 < m.length && m[c + 1][r] === t) || (r + 1 < m[c].length && m[c][r + 1] === t)))
          return { at: window.zenbloc.cell(c + 1, r + 11), score: s.game ? s.game.score : 0 };
      }
    return null;
  }, null, { timeout: 30000, polling: 100 });
  const found = await handle.jsonValue();
  return found.end ? null : found;
}
