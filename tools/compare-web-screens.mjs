// Compares every screen of two web builds, drawn on a phone's screen at ratio 3 (1170 x
// 2532 output pixels) by the same driven, seeded moves: prints the PSNR of each pair of
// pictures (inf when identical). Run from the repository:
//   NODE_PATH=build-web/node/node_modules node tools/compare-web-screens.mjs OLD_SITE NEW_SITE
import { launch, serve } from "../tests/web/harness.mjs";

const [oldSite, newSite] = process.argv.slice(2);
if (!oldSite || !newSite) {
  console.error("usage: node tools/compare-web-screens.mjs OLD_SITE NEW_SITE");
  process.exit(2);
}

// The screens, each reached from the one before by driver requests.
const tour = [
  ["menu", [{ cmd: "frames", n: 5 }, { cmd: "advance", ms: 3000 }]],
  ["settings", [{ cmd: "tap_control", name: "btn_setting" }, { cmd: "advance", ms: 1500 }]],
  ["menu again", [{ cmd: "tap_control", name: "btn_menu" }, { cmd: "advance", ms: 3000 }]],
  ["game", [{ cmd: "tap_control", name: "btn_play" }, { cmd: "advance", ms: 3000 }]],
  ["a pop bursting", "pop", [{ cmd: "advance", ms: 120 }]],
  ["after the pop", [{ cmd: "advance", ms: 1500 }]],
  ["pause", [{ cmd: "tap_control", name: "btn_pause" }, { cmd: "advance", ms: 1500 }]],
  ["game over", [{ cmd: "tap_control", name: "btn_resume" }, { cmd: "advance", ms: 1500 }], "over"],
];

function firstGroup(m) {
  for (let c = 0; c < 10; ++c)
    for (let r = 0; r < 10; ++r)
      if (m[c][r] && ((c < 9 && m[c + 1][r] === m[c][r]) || (r < 9 && m[c][r + 1] === m[c][r]))) return { col: c + 1, row: r + 11 };
  return null;
}

async function shots(context, url) {
  const page = await context.newPage();
  await page.goto(url + "index.html?driver&seed=7&device=1170x2532&wall_clock=1700000000");
  await page.waitForFunction(() => window.zenbloc && window.zenbloc.started, null, { timeout: 60000 });
  const ask = async (req) => JSON.parse(await page.evaluate((l) => window.zenbloc.driver(l), JSON.stringify(req)));
  const out = [];
  for (const step of tour) {
    const [name, ...rest] = step;
    for (const part of rest) {
      if (part === "pop") {
        const s = await ask({ cmd: "state" });
        const cell = firstGroup(s.grid.matrix);
        await ask({ cmd: "tap_cell", col: cell.col, row: cell.row });
      } else if (part === "over") {
        for (let i = 0; i < 600; ++i) {
          const s = await ask({ cmd: "state" });
          if (s.screens.includes("SCENE_GAMEOVER")) break;
          const cell = s.grid && s.grid.state === "GridStateDefault" && firstGroup(s.grid.matrix);
          if (cell) await ask({ cmd: "tap_cell", col: cell.col, row: cell.row });
          await ask({ cmd: "advance", ms: cell ? 1500 : 2000 });
        }
        await ask({ cmd: "advance", ms: 3000 });
      } else {
        for (const req of part) await ask(req);
      }
    }
    const seen = await ask({ cmd: "state" });
    if (process.env.VERBOSE) console.log(name, seen.scene, JSON.stringify(seen.screens));
    out.push([name, (await ask({ cmd: "screenshot" })).png_base64]);
  }
  return { page, out };
}

const browser = await launch();
try {
  const [a, b] = [await serve(oldSite), await serve(newSite)];
  const before = await shots(browser.context, a.url);
  const after = await shots(browser.context, b.url);
  for (let i = 0; i < before.out.length; ++i) {
    const [name, x] = before.out[i];
    const y = after.out[i][1];
    const psnr = await before.page.evaluate(async ([x, y]) => {
      const pixels = async (b64) => {
        const img = new Image();
        img.src = "data:image/png;base64," + b64;
        await img.decode();
        const c = new OffscreenCanvas(img.width, img.height), g = c.getContext("2d");
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, img.width, img.height).data;
      };
      const [p, q] = [await pixels(x), await pixels(y)];
      if (p.length !== q.length) return "sizes differ";
      let se = 0, n = 0;
      for (let i = 0; i < p.length; i += 4)
        for (let k = 0; k < 3; ++k, ++n) se += (p[i + k] - q[i + k]) ** 2;
      return se === 0 ? Infinity : 10 * Math.log10((255 * 255) / (se / n));
    }, [x, y]);
    console.log(`${name.padEnd(16)} PSNR ${typeof psnr === "number" ? psnr.toFixed(2) + " dB" : psnr}`);
  }
  await a.close();
  await b.close();
} finally {
  await browser.close();
}
