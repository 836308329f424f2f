#!/usr/bin/env node
// Browser smoke test of the four games besides the sandbox: each is reached by
// touch from mode selection, played by touch (a dig stroke in the first sand-ball
// level, taps on a city smash tower, the red laser on a planet, a hold in stack
// ball), and must keep drawing: the frame counter advances, the screenshot is not
// blank and changes under the touch, and the console shows no error.
// Usage (after ./test --web has installed tests/web/node_modules): node tests/web/games.mjs [--dir build/web/site] [--out build/web-test] [--viewport NAME]... [--all-games]
// (--all-games plays every game on each viewport named, for figures.)
// As a module: runGames(browser, url, viewport, outDir) -> { results, figures }.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodePng, colourStats, changedShare } from './png.mjs';
import { FRAME_PROBE } from './probe.mjs';
import { freePort, sleep, waitFor } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');

// Every game at 1x by default. At 3x (`--viewport phone-390x844@3`) city smash,
// whose taps become camera rays through the pixel ratio: a software rasteriser
// draws a few frames a second there, so it is not in the default run. The taller
// screen frames the city differently: `cityTap` is a tower the first projectile
// breaks there (the point used at 1x lands on one only the wrecking ball breaks).
export const GAME_VIEWPORTS = [
  { name: 'phone-540x960@1', width: 540, height: 960, scale: 1, games: ['sandball', 'city', 'planet', 'stack'], byDefault: true },
  { name: 'phone-390x844@3', width: 390, height: 844, scale: 3, games: ['city'], cityTap: [0.75, 0.4] },
];

// ------------------------------------------------------------------ page helpers

function hooks(page) {
  return {
    scene: () => page.evaluate(() => globalThis.Module.ccall('sandsmash_scene_name', 'string', [], [])),
    frames: () => page.evaluate(() => globalThis.Module.ccall('sandsmash_frame_count', 'number', [], [])),
    // Centre of the active UI element `name` in page CSS pixels, or null.
    ui: (name) => page.evaluate((name) => {
      const M = globalThis.Module;
      const p = M._malloc(8);
      try {
        if (!M.ccall('sandsmash_find_ui', 'number', ['string', 'number'], [name, p])) return null;
        const r = M.canvas.getBoundingClientRect();
        return { x: r.left + M.getValue(p, 'float'), y: r.top + M.getValue(p + 4, 'float') };
      } finally {
        M._free(p);
      }
    }, name),
  };
}

// Touches through the DevTools protocol, as a phone's browser sends them. A
// move is acknowledged once the page handled it, so strokes keep the frame's pace.
function finger(cdp) {
  const pt = (x, y) => [{ x, y, id: 1, radiusX: 3, radiusY: 3, force: 1 }];
  const f = {
    down: (x, y) => cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: pt(x, y) }),
    move: (x, y) => cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: pt(x, y) }),
    up: () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
    async tap(p, holdMs = 150) {
      await f.down(p.x, p.y);
      await sleep(holdMs);
      await f.up();
    },
    async stroke(a, b, moves) {
      await f.down(a.x, a.y);
      await sleep(50);
      for (let i = 1; i <= moves; ++i) {
        await f.move(a.x + ((b.x - a.x) * i) / moves, a.y + ((b.y - a.y) * i) / moves);
        await sleep(16);
      }
      await sleep(50);
      await f.up();
    },
  };
  return f;
}

// ------------------------------------------------------------------ one viewport

export async function runGames(browser, url, vp, outDir) {
  const results = [];
  const figures = {};
  const errors = [];
  const lines = [];
  const tag = vp.name;
  const context = await browser.newContext({
    viewport: { width: vp.width, height: vp.height }, deviceScaleFactor: vp.scale, isMobile: true, hasTouch: true,
  });
  const page = await context.newPage();
  await page.addInitScript(FRAME_PROBE);
  const cdp = await context.newCDPSession(page);
  const F = finger(cdp);
  const H = hooks(page);
  page.on('console', (m) => {
    lines.push(`[${m.type()}] ${m.text()}`);
    if (m.type() === 'error') errors.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('crash', () => errors.push('page crashed'));

  let shotNo = 0;
  const shot = async (label) => {
    const file = path.join(outDir, `games-${tag}-${String(++shotNo).padStart(2, '0')}-${label}.png`);
    const img = decodePng(await page.screenshot({ path: file }));
    img.file = file;
    return img;
  };
  const ui = (name, ms = 10000) => waitFor(`UI element "${name}"`, ms, () => H.ui(name));
  const tapUi = async (name) => F.tap(await ui(name));
  // The scene is active and its loading panel (which takes touches) has gone.
  const screen = async (name, ms = 40000) => {
    await waitFor(`scene "${name}"`, ms, async () => (await H.scene()) === name);
    await waitFor(`the loading panel over "${name}" to go`, 20000, async () => !(await H.ui('Loading')));
  };
  // Scene starts may show the house interstitial: a player closes it.
  const closeAd = async (lookMs = 2500) => {
    const deadline = Date.now() + lookMs;
    while (Date.now() < deadline) {
      if (await H.ui('FullScreenAd')) {
        await sleep(200);
        await tapUi('AdCloseButton');
        await waitFor('the interstitial to close', 8000, async () => !(await H.ui('FullScreenAd')));
        return;
      }
      await sleep(100);
    }
  };
  // Each game from a fresh start of the page, as a player opening it: the menu,
  // PLAY, then the game's card.
  const toModes = async () => {
    await page.goto(url, { waitUntil: 'load', timeout: 60000 });
    await waitFor('the game to start', 40000, async () => (await page.evaluate(() => !!(globalThis.Module && globalThis.Module.calledRun))) && (await H.frames()) > 0);
    await screen('MainMenu');
    await tapUi('PlayButton');
    await screen('ModeSelection');
  };
  // Waits for `n` more frames (the interstitial's fade-out swallows touches).
  const frames = async (n) => {
    const f0 = await H.frames();
    await waitFor(`${n} frames`, 60000, async () => (await H.frames()) >= f0 + n);
  };
  const px = (x, y) => ({ x: vp.width * x, y: vp.height * y });
  // The part of the screen the game draws in, in image pixels (between the
  // banner at the top and the controls at the bottom).
  const area = (y0, y1) => ({ x: 0, y: vp.height * vp.scale * y0, w: vp.width * vp.scale, h: vp.height * vp.scale * (y1 - y0) });

  async function game(name, fn) {
    const t0 = Date.now();
    const f0 = errors.length;
    try {
      const r = await fn();
      const bad = errors.slice(f0);
      if (bad.length) throw new Error(bad.slice(0, 5).join('; '));
      results.push({ viewport: tag, step: name, status: 'pass', message: r.message, ms: Date.now() - t0 });
      figures[name] = { fps: r.fps, mainMs: r.mainMs };
    } catch (e) {
      let file = null;
      try {
        file = (await shot('failure')).file;
      } catch {}
      results.push({ viewport: tag, step: name, status: 'fail', message: String(e.message || e), screenshot: file, ms: Date.now() - t0 });
    }
  }

  // Checks a game's drawing: frames ran during the touch, the screen is not
  // blank and the touch changed it.
  // The wait after the touch is counted in frames: on a software rasteriser a
  // loaded machine may draw only a few a second.
  async function played(before, touch, settleFrames, region, minChange) {
    const f0 = await H.frames();
    const b0 = await page.evaluate(() => globalThis.__webtestBusyMs);
    const t0 = Date.now();
    await touch();
    const fTouched = await H.frames();
    await waitFor(`${settleFrames} frames after the touch`, 60000, async () => (await H.frames()) >= fTouched + settleFrames)
      .catch(() => {});
    const f1 = await H.frames();
    const fps = ((f1 - f0) * 1000) / (Date.now() - t0);
    const mainMs = f1 > f0 ? ((await page.evaluate(() => globalThis.__webtestBusyMs)) - b0) / (f1 - f0) : 0;
    const after = await shot('after');
    const st = colourStats(after);
    if (f1 <= f0) throw new Error(`the frame counter stood still at ${f0} during the touch`);
    if (st.distinct < 24 || st.topShare > 0.85) throw new Error(`the screen looks blank (${st.distinct} colours, commonest ${(st.topShare * 100).toFixed(0)} %): ${after.file}`);
    const changed = changedShare(before, after, region);
    if (changed < minChange) throw new Error(`the touch changed only ${(changed * 100).toFixed(1)} % of the game's area (need ${minChange * 100} %): ${after.file}`);
    return { fps, mainMs, message: `${f1 - f0} frames (${fps.toFixed(1)} fps, main thread ${mainMs.toFixed(1)} ms per frame), ${(changed * 100).toFixed(1)} % of the game's area changed, ${st.distinct} colours` };
  }

  const plays = {};
  plays.sandball = () => game('sand-ball level 1: a dig stroke lets the balls fall to the cup', async () => {
    await toModes();
    await tapUi('LoaderCard');
    await waitFor('a level', 40000, async () => /^Level/.test(await H.scene()));
    await screen(await H.scene());
    await closeAd();
    await frames(10);
    const before = await shot('sandball-start');
    // Level 1's sand is a block over the cup, drawn below the top bar: straight
    // down the middle from the ball bowl through the bottom.
    const r = await played(before, () => F.stroke(px(0.5, 0.33), px(0.5, 0.76), 25), 20, area(0.1, 0.9), 0.05);
    const won = await waitFor('the level to be won (NextButton)', 30000, () => H.ui('NextButton')).then(() => true, () => false);
    await shot('sandball-end');
    if (!won) throw new Error(`the level was not won within 30 s of the stroke; ${r.message}`);
    return { ...r, message: `${r.message}; level won` };
  });

  plays.city = () => game('city smash: taps on a tower break it', async () => {
    await toModes();
    await tapUi('Area0Button');
    await screen('CitySmash');
    await closeAd();
    await frames(10);
    const before = await shot('city-start');
    const r = await played(before, async () => {
      // The front-row tower right of the avenue.
      for (let i = 0; i < 3; ++i) {
        await F.tap(px(...(vp.cityTap || [0.62, 0.47])));
        await frames(8);
      }
    }, 30, area(0.15, 0.8), 0.02);
    return r;
  });

  plays.planet = () => game('planet smash: a planet is chosen and the laser cuts it', async () => {
    await toModes();
    await tapUi('CharacterSelectionKosmarSmashCard');
    await screen('CharacterSelectionKosmarSmash');
    await closeAd();
    await frames(10);
    await tapUi('SelectedPlayerButton');
    await screen('GamePlayKosmarSmash');
    await closeAd();
    await frames(10);
    await tapUi('Attack6Button');
    await sleep(300);
    await tapUi('RedLaserButton');
    await sleep(800);
    const before = await shot('planet-start');
    const r = await played(before, async () => {
      for (let i = 0; i < 3; ++i) {
        await F.stroke(px(0.42 + 0.05 * i, 0.36), px(0.5, 0.48), 4);
        await sleep(50);
      }
    }, 10, area(0.2, 0.68), 0.02);
    return r;
  });

  plays.stack = () => game('stack ball: a tap starts, holding smashes rings', async () => {
    await toModes();
    await tapUi('StackBallCard');
    await screen('StackBall');
    await closeAd();
    await frames(10);
    const before = await shot('stack-home');
    const r = await played(before, async () => {
      await F.tap(px(0.5, 0.7));
      await sleep(400);
      await F.down(vp.width * 0.5, vp.height * 0.7);
      await sleep(1500);
      await F.up();
    }, 5, area(0.15, 0.95), 0.05);
    return r;
  });

  for (const g of vp.games || Object.keys(plays)) await plays[g]();

  fs.writeFileSync(path.join(outDir, `games-${tag}-console.log`), lines.join('\n') + '\n');
  await context.close();
  return { results, figures };
}

// ------------------------------------------------------------------ on its own

async function main() {
  const args = process.argv.slice(2);
  let dir = path.join(root, 'build', 'web', 'site');
  let out = path.join(root, 'build', 'web-test');
  const names = [];
  let allGames = false;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--all-games') { allGames = true; continue; }
    if (args[i] === '--dir') dir = path.resolve(args[++i]);
    else if (args[i] === '--out') out = path.resolve(args[++i]);
    else if (args[i] === '--viewport') names.push(args[++i]);
    else throw new Error(`unknown option ${args[i]}`);
  }
  const viewports = GAME_VIEWPORTS.filter((v) => (names.length ? names.includes(v.name) : v.byDefault));
  if (!viewports.length) throw new Error(`no viewport named ${names.join(', ')}`);
  if (!fs.existsSync(path.join(dir, 'index.html'))) throw new Error(`${dir}/index.html is missing: build it first (scripts/web.sh)`);
  fs.mkdirSync(out, { recursive: true });
  const { chromium } = await import('playwright-core');
  const port = await freePort();
  const server = spawn('python3', [path.join(root, 'web', 'serve.py'), '--quiet', '--port', String(port), '--dir', dir], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  let browser = null;
  const report = [];
  try {
    await waitFor('the server', 15000, async () => (await fetch(url)).ok);
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--no-first-run', '--autoplay-policy=user-gesture-required'],
    });
    for (const vp of viewports) {
      const { results } = await runGames(browser, url, allGames ? { ...vp, games: undefined } : vp, out);
      report.push(...results);
    }
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.kill('SIGTERM');
  }
  console.log('\nGames in the browser:');
  for (const r of report) {
    console.log(`  ${r.status === 'pass' ? 'PASS' : 'FAIL'}  [${r.viewport}] ${r.step} (${(r.ms / 1000).toFixed(1)} s)${r.message ? `\n        ${r.message}` : ''}${r.screenshot ? `\n        screenshot: ${r.screenshot}` : ''}`);
  }
  const failed = report.filter((r) => r.status !== 'pass').length;
  console.log(failed ? `\n${failed} check(s) failed.` : '\nAll game checks passed.');
  process.exitCode = failed ? 1 : 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((e) => {
    console.error(`games test: ${e.message || e}`);
    process.exitCode = 2;
  });
}
