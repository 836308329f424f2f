#!/usr/bin/env node
// Browser test of the WebAssembly build: serves build/web/site on loopback with
// web/serve.py, drives the system's Chromium headless with touch emulation on
// phone-sized viewports, and checks the menus, the sandbox, a stored preference
// across a reload and the console. Screenshots and a report go to build/web-test/.
// Usage: node run.mjs [--dir build/web/site] [--out build/web-test] [--serve web/serve.py]
//                     [--viewport NAME]... [--stroke-seconds S]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { decodePng, colourStats, changedShare } from './png.mjs';
import { FRAME_PROBE } from './probe.mjs';
import { freePort } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');

// Console errors that are expected and harmless, each as { pattern, reason }.
// None today: the page names its icon (icon-192.png), so Chromium asks for no
// /favicon.ico, and every error line of the game's log counts.
const ALLOWED_ERRORS = [];

const VIEWPORTS = [
  // A 1080x2340 phone: the sandbox world the speed target is about. The other
  // games are opened and played at 540x960 by games.mjs.
  { name: 'phone-360x780@3', width: 360, height: 780, scale: 3, measure: true },
  { name: 'phone-540x960@1', width: 540, height: 960, scale: 1, measure: true },
  // Figures only (--viewport phone-390x844@3).
  { name: 'phone-390x844@3', width: 390, height: 844, scale: 3, measure: true, byDefault: false },
  // A phone held sideways (--viewport phone-844x390@3).
  { name: 'phone-844x390@3', width: 844, height: 390, scale: 3, measure: true, byDefault: false },
];

function parseArgs(argv) {
  const o = {
    dir: path.join(root, 'build', 'web', 'site'),
    out: path.join(root, 'build', 'web-test'),
    serve: path.join(root, 'web', 'serve.py'),
    viewports: [],
    strokeSeconds: 4,
  };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--dir') o.dir = path.resolve(next());
    else if (a === '--out') o.out = path.resolve(next());
    else if (a === '--serve') o.serve = path.resolve(next());
    else if (a === '--viewport') o.viewports.push(next());
    else if (a === '--stroke-seconds') o.strokeSeconds = Number(next());
    else if (a === '--help' || a === '-h') {
      console.log(fs.readFileSync(fileURLToPath(import.meta.url), 'utf8').split('\n').slice(1, 7).join('\n'));
      process.exit(0);
    } else throw new Error(`unknown option ${a}`);
  }
  return o;
}

const started = Date.now();
const trace = (what) => process.env.WEBTEST_TRACE && console.error(`[${((Date.now() - started) / 1000).toFixed(1)} s] ${what}`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  throw new Error("chromium not found on PATH; install Debian's chromium (apt-get install chromium) or set CHROMIUM");
}

// ------------------------------------------------------------------ server

async function startServer(opts, logPath) {
  if (!fs.existsSync(opts.serve)) throw new Error(`server script ${opts.serve} is missing`);
  if (!fs.existsSync(path.join(opts.dir, 'index.html'))) throw new Error(`${opts.dir}/index.html is missing: build the web build first (scripts/web.sh)`);
  const port = await freePort();
  const log = fs.openSync(logPath, 'w');
  const proc = spawn('python3', [opts.serve, '--port', String(port), '--dir', opts.dir], {
    stdio: ['ignore', log, log],
  });
  let exited = null;
  proc.on('exit', (code, signal) => (exited = { code, signal }));
  const url = `http://127.0.0.1:${port}/`;
  const deadline = Date.now() + 15000;
  for (;;) {
    if (exited) {
      throw new Error(`server exited (code ${exited.code}) before answering; its log:\n${fs.readFileSync(logPath, 'utf8').slice(-2000)}`);
    }
    try {
      const r = await fetch(url);
      if (r.ok) {
        const coop = r.headers.get('cross-origin-opener-policy');
        const coep = r.headers.get('cross-origin-embedder-policy');
        return { proc, url, port, headers: { coop, coep }, stop: () => stopServer(proc, () => exited) };
      }
    } catch {}
    if (Date.now() > deadline) {
      proc.kill('SIGKILL');
      throw new Error(`server did not answer on ${url} within 15 s`);
    }
    await sleep(100);
  }
}

async function stopServer(proc, exited) {
  if (exited()) return;
  proc.kill('SIGTERM');
  for (let i = 0; i < 30 && !exited(); ++i) await sleep(100);
  if (!exited()) proc.kill('SIGKILL');
}

// ------------------------------------------------------------------ page helpers

// The game's exported test hooks, called through the page's global Module.
const Hooks = {
  async ready(page) {
    return page.evaluate(() => {
      const M = globalThis.Module;
      return !!(M && typeof M.ccall === 'function' && (M.calledRun === undefined || M.calledRun));
    });
  },
  sceneName(page) {
    return page.evaluate(() => globalThis.Module.ccall('sandsmash_scene_name', 'string', [], []));
  },
  frameCount(page) {
    return page.evaluate(() => globalThis.Module.ccall('sandsmash_frame_count', 'number', [], []));
  },
  // The smallest control and text on show, in CSS pixels (see app/WebHooks.cpp).
  uiMinimums(page) {
    return page.evaluate(() => JSON.parse(globalThis.Module.ccall('sandsmash_ui_minimums', 'string', [], [])));
  },
  // The sandbox's world, view grid, occupied cells and how much of the free room the view fills ({} elsewhere).
  sandboxView(page) {
    return page.evaluate(() => JSON.parse(globalThis.Module.ccall('sandsmash_sandbox_view', 'string', [], [])));
  },
  // Centre of a named UI element in page CSS pixels, or null.
  findUi(page, name) {
    return page.evaluate((name) => {
      const M = globalThis.Module;
      const p = M._malloc(8);
      try {
        const ok = M.ccall('sandsmash_find_ui', 'number', ['string', 'number'], [name, p]);
        if (!ok) return null;
        const x = M.getValue ? M.getValue(p, 'float') : M.HEAPF32[p >> 2];
        const y = M.getValue ? M.getValue(p + 4, 'float') : M.HEAPF32[(p >> 2) + 1];
        const c = M.canvas || document.querySelector('canvas');
        const r = c.getBoundingClientRect();
        return { x: r.left + x, y: r.top + y };
      } finally {
        M._free(p);
      }
    }, name);
  },
};

async function canvasRect(page) {
  return page.evaluate(() => {
    const c = (globalThis.Module && globalThis.Module.canvas) || document.querySelector('canvas');
    if (!c) return null;
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height, bufferW: c.width, bufferH: c.height };
  });
}

async function waitFor(what, timeoutMs, probe) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last.ok) return last.value;
    } catch (e) {
      last = { detail: String(e.message || e) };
    }
    if (Date.now() > deadline) throw new Error(`${what}: not reached within ${timeoutMs / 1000} s (last seen: ${last && last.detail})`);
    await sleep(100);
  }
}

async function waitForScene(page, name, timeoutMs = 30000) {
  return waitFor(`scene "${name}"`, timeoutMs, async () => {
    const s = await Hooks.sceneName(page);
    return { ok: s === name, value: s, detail: JSON.stringify(s) };
  });
}

// The scene is active and the loading panel (the shell's "Loading" UI element,
// which takes touches while it fades out) has gone.
async function waitForScreen(page, name, timeoutMs = 30000) {
  await waitForScene(page, name, timeoutMs);
  await waitFor(`the loading panel over "${name}" to go`, 15000, async () => {
    const p = await Hooks.findUi(page, 'Loading');
    return { ok: !p, detail: 'still shown' };
  });
}

async function waitForUi(page, name, timeoutMs = 10000) {
  return waitFor(`UI element "${name}"`, timeoutMs, async () => {
    const p = await Hooks.findUi(page, name);
    return { ok: !!p, value: p, detail: p ? JSON.stringify(p) : 'not found' };
  });
}

// The house interstitial some scene starts show: a player waits for its close
// button and taps it. Returns what happened, for the step's message.
async function closeAdIfShown(page, finger, lookMs = 2500) {
  const deadline = Date.now() + lookMs;
  while (Date.now() < deadline) {
    if (await Hooks.findUi(page, 'FullScreenAd')) {
      const close = await waitForUi(page, 'AdCloseButton', 20000);
      await sleep(200);
      await finger.tap(close);
      await waitFor('the interstitial to close', 5000, async () => ({ ok: !(await Hooks.findUi(page, 'FullScreenAd')), detail: 'still shown' }));
      return 'closed an interstitial first';
    }
    await sleep(100);
  }
  return '';
}

// Real touches through the DevTools protocol (Input.dispatchTouchEvent), so the
// page gets touchstart/touchmove/touchend as on a phone.
class Finger {
  constructor(cdp) {
    this.cdp = cdp;
  }
  point(x, y) {
    return [{ x, y, id: 1, radiusX: 3, radiusY: 3, force: 1 }];
  }
  down(x, y) {
    return this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.point(x, y) });
  }
  move(x, y) {
    return this.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: this.point(x, y) });
  }
  up() {
    return this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
  // Held for a few frames, so a frame-polled input sees the press and the release.
  async tap(p, holdMs = 120) {
    await this.down(p.x, p.y);
    await sleep(holdMs);
    await this.up();
  }
}

// ------------------------------------------------------------------ one viewport

async function runViewport(browser, server, vp, opts, report) {
  const results = [];
  const figures = {};
  const sizes = [];  // the smallest control and text of the screens passed on the way
  const consoleLines = [];
  const errors = [];
  const allowedSeen = [];
  const tag = vp.name;
  const shot = (n, label) => path.join(opts.out, `${tag}-${String(n).padStart(2, '0')}-${label}.png`);
  let stepNo = 0;

  const context = await browser.newContext({
    viewport: { width: vp.width, height: vp.height },
    deviceScaleFactor: vp.scale,
    isMobile: true,
    hasTouch: true,
  });
  const page = await context.newPage();
  // The browser's own animation-frame rate next to the game's frames: equal
  // counts mean the game's frame (not the browser) sets the pace.
  await page.addInitScript(FRAME_PROBE);
  const cdp = await context.newCDPSession(page);
  const finger = new Finger(cdp);
  // Bytes over the wire (after Content-Encoding) of the first load.
  let wire = { bytes: 0, requests: 0, counting: true };
  await cdp.send('Network.enable');
  cdp.on('Network.loadingFinished', (e) => {
    if (!wire.counting) return;
    wire.bytes += e.encodedDataLength;
    wire.requests++;
  });
  let firstFrame = null;
  let navStart = 0;
  const onFirstFrame = [];

  page.on('console', (msg) => {
    const text = msg.text();
    const at = Date.now();
    consoleLines.push(`[${msg.type()}] ${text}`);
    const m = /First frame after (\d+(?:\.\d+)?) ms/.exec(text);
    if (m && !firstFrame) {
      firstFrame = { reported: Number(m[1]), observed: at - navStart };
      onFirstFrame.splice(0).forEach((f) => f());
    }
    if (msg.type() === 'error') {
      const allowed = ALLOWED_ERRORS.find((a) => a.pattern.test(text) || a.pattern.test(msg.location().url || ''));
      if (allowed) allowedSeen.push({ text, reason: allowed.reason });
      else errors.push(`console error: ${text}`);
    }
  });
  const onPageError = [];
  page.on('pageerror', (err) => {
    errors.push(`page error: ${err.message}`);
    onPageError.splice(0).forEach((f) => f(err));
  });
  page.on('crash', () => errors.push('page crashed'));
  page.on('requestfailed', (req) => {
    const text = `${req.url()} ${req.failure() ? req.failure().errorText : ''}`;
    consoleLines.push(`[requestfailed] ${text}`);
  });

  let lastShot = null;
  async function screenshot(label) {
    const file = shot(stepNo, label);
    const buf = await page.screenshot({ path: file, animations: 'allow', caret: 'initial' });
    lastShot = file;
    return decodePng(buf);
  }

  let failed = false;
  async function step(name, fn) {
    ++stepNo;
    trace(`${tag}: ${name}`);
    if (failed) {
      results.push({ viewport: tag, step: name, status: 'skipped', message: 'an earlier step failed' });
      return;
    }
    const t0 = Date.now();
    try {
      const detail = await fn();
      results.push({ viewport: tag, step: name, status: 'pass', message: detail || '', ms: Date.now() - t0 });
    } catch (e) {
      failed = true;
      let file = null;
      try {
        file = shot(stepNo, 'failure');
        await page.screenshot({ path: file });
      } catch {}
      results.push({ viewport: tag, step: name, status: 'fail', message: String(e.message || e), screenshot: file, ms: Date.now() - t0 });
    }
  }

  async function load(label) {
    firstFrame = null;
    navStart = Date.now();
    const seen = new Promise((r) => onFirstFrame.push(r));
    let timeout;
    const timer = new Promise((r) => (timeout = setTimeout(() => r('timeout'), 30000)));
    if (label === 'reload') await page.reload({ waitUntil: 'load', timeout: 60000 });
    else await page.goto(server.url, { waitUntil: 'load', timeout: 60000 });
    const broke = new Promise((r) => onPageError.push((err) => r(err)));
    const outcome = await Promise.race([seen, timer, broke]);
    clearTimeout(timeout);
    if (outcome instanceof Error) throw new Error(`the page failed while starting: ${outcome.message}`);
    if (outcome === 'timeout') {
      const why = errors.length ? `; errors so far: ${errors.slice(-3).join(' | ')}` : '';
      throw new Error(`no "First frame after N ms" line in the console within 30 s of ${label}${why}`);
    }
    await waitFor('the Module and its hooks', 10000, async () => ({ ok: await Hooks.ready(page), detail: 'Module not ready' }));
    const missing = await page.evaluate((names) => names.filter((n) => typeof globalThis.Module['_' + n] !== 'function'),
      ['sandsmash_scene_name', 'sandsmash_frame_count', 'sandsmash_find_ui', 'malloc', 'free']);
    if (missing.length) throw new Error(`the build does not export ${missing.join(', ')} (EMSCRIPTEN_KEEPALIVE / EXPORTED_FUNCTIONS)`);
  }

  await step('page loads and draws its first frame', async () => {
    await load('navigation');
    const iso = await page.evaluate(() => globalThis.crossOriginIsolated);
    const rect = await canvasRect(page);
    wire.counting = false;
    figures.wireBytes = wire.bytes;
    figures.wireRequests = wire.requests;
    figures.firstFrameReportedMs = firstFrame.reported;
    figures.firstFrameObservedMs = firstFrame.observed;
    figures.canvas = rect;
    if (!rect) throw new Error('the page has no canvas');
    const wantW = Math.round(vp.width * vp.scale), wantH = Math.round(vp.height * vp.scale);
    if (Math.abs(rect.bufferW - wantW) > 2 || Math.abs(rect.bufferH - wantH) > 2) {
      throw new Error(`canvas drawing buffer is ${rect.bufferW}x${rect.bufferH}, expected ${wantW}x${wantH} (viewport at the device pixel ratio)`);
    }
    return `first frame after ${firstFrame.reported} ms (page's clock), ${firstFrame.observed} ms from navigation; crossOriginIsolated=${iso}; canvas ${rect.w}x${rect.h} CSS px, buffer ${rect.bufferW}x${rect.bufferH}`;
  });

  await step('the main menu appears', async () => {
    await waitForScreen(page, 'MainMenu');
    await waitForUi(page, 'PlayButton');
    await sleep(300);
    const img = await screenshot('main-menu');
    const st = colourStats(img);
    if (st.distinct < 24 || st.topShare > 0.85) {
      throw new Error(`main menu screenshot looks blank: ${st.distinct} distinct colours, the commonest covers ${(st.topShare * 100).toFixed(1)} % (${lastShot})`);
    }
    const menu = await measureFps(page, 2000, null);
    figures.fpsMenu = menu.fps;
    figures.mainMsMenu = menu.mainMsPerFrame;
    return `${st.distinct} distinct colours, commonest ${(st.topShare * 100).toFixed(1)} %; ${menu.fps.toFixed(1)} fps here (browser ${menu.rafFps.toFixed(1)})`;
  });

  await step('a tap on PLAY reaches mode selection', async () => {
    const p = await waitForUi(page, 'PlayButton');
    await finger.tap(p);
    await waitForScreen(page, 'ModeSelection', 20000);
    await waitForUi(page, 'FallingSandCard');
    await sleep(300);
    await screenshot('mode-selection');
    sizes.push({ where: 'mode selection', ...(await Hooks.uiMinimums(page)) });
    return `tapped PlayButton at (${p.x.toFixed(0)}, ${p.y.toFixed(0)})`;
  });

  await step('the sandbox paints wall under a touch stroke', async () => {
    const p = await waitForUi(page, 'FallingSandCard');
    await finger.tap(p);
    await waitForScreen(page, 'FallingSand', 20000);
    const ad = await closeAdIfShown(page, finger);
    await waitForUi(page, 'WallButton');
    sizes.push({ where: 'the sandbox', ...(await Hooks.uiMinimums(page)) });
    // Wall stays where it is painted (sand would fall away from the stroke).
    await finger.tap(await waitForUi(page, 'WallButton'));
    await sleep(500);
    const before = await screenshot('sandbox-before');
    // A horizontal stroke through the middle of the drawing area, across the
    // world's view (as wide as the page upright; beside the toolbar sideways).
    const y = vp.height * 0.42;
    const area = (await Hooks.sandboxView(page)).area || [0, 0, vp.width, vp.height];
    const x0 = area[0] + area[2] * 0.2, x1 = area[0] + area[2] * 0.8;
    await finger.down(x0, y);
    await sleep(50);
    const n = 30;
    for (let i = 1; i <= n; ++i) {
      await finger.move(x0 + ((x1 - x0) * i) / n, y);
      await sleep(16);
    }
    await sleep(100);
    const after = await screenshot('sandbox-stroke');
    await finger.up();
    // Per column along the stroke: did anything within a band around it change?
    const s = vp.scale;
    const band = 24 * s;
    let columns = 0, changed = 0;
    for (let x = Math.floor(x0 * s); x < Math.floor(x1 * s); x += Math.max(1, Math.floor(s))) {
      ++columns;
      if (changedShare(before, after, { x, y: y * s - band, w: 1, h: 2 * band }) > 0) ++changed;
    }
    const share = changed / columns;
    const region = changedShare(before, after, { x: x0 * s, y: y * s - band, w: (x1 - x0) * s, h: 2 * band });
    if (share < 0.6) {
      throw new Error(`only ${(share * 100).toFixed(0)} % of the columns along the stroke changed (need 60 %); see ${lastShot}`);
    }
    return `${ad ? `${ad}; ` : ''}${(share * 100).toFixed(0)} % of the columns along the stroke changed, ${(region * 100).toFixed(1)} % of the band's pixels`;
  });

  // A phone turned to landscape and back: the world takes each shape (no
  // letterbox around the old one) and keeps every painted cell.
  await step('a turned screen fits the sandbox world to its shape and keeps what was painted', async () => {
    const first = await Hooks.sandboxView(page);
    if (!first.world || first.occupied <= 0) throw new Error(`no painted sandbox to turn (${JSON.stringify(first)})`);
    const turnTo = async (width, height, label) => {
      await page.setViewportSize({ width, height });
      const v = await waitFor(`the sandbox fitted to ${width}x${height}`, 10000, async () => {
        const now = await Hooks.sandboxView(page);
        const asFirst = now.view && now.view[0] === first.view[0] && now.view[1] === first.view[1];
        const shaped = now.view && (label === 'back' ? asFirst : !asFirst);
        return { ok: shaped && now.fill > 0.85, value: now, detail: JSON.stringify(now) };
      });
      await screenshot(`sandbox-${label}`);
      if (v.occupied !== first.occupied) throw new Error(`${label}: ${v.occupied} painted cells, ${first.occupied} before the turn`);
      return v;
    };
    const land = await turnTo(vp.height, vp.width, 'landscape');
    const back = await turnTo(vp.width, vp.height, 'back');
    if (back.world[0] !== first.world[0] || back.world[1] !== first.world[1]) {
      throw new Error(`back in portrait the world is ${back.world.join('x')}, it was ${first.world.join('x')}`);
    }
    return `portrait ${first.world.join('x')} -> landscape ${land.world.join('x')} (view ${land.view.join('x')}, fills ${(land.fill * 100).toFixed(0)} %) -> ${back.world.join('x')}; ${first.occupied} painted cells kept`;
  });

  // On a phone (ratio 2 or more) every control a player can press is at least
  // 44 CSS px both ways and every text at least 12 CSS px; the page's own ratio sizes the UI.
  await step('controls fit a thumb and texts can be read (mode selection, sandbox)', async () => {
    if (sizes.length === 0) throw new Error('no screen was measured (an earlier step failed)');
    const lines = [];
    for (const m of sizes) {
      if (!m.controls || !m.texts) throw new Error(`${m.where}: no control or text on show`);
      const short = Math.min(m.controlWidth, m.controlHeight);
      lines.push(`${m.where}: smallest control ${m.control} ${m.controlWidth.toFixed(0)}x${m.controlHeight.toFixed(0)}, ` +
                 `smallest text ${m.textPixels.toFixed(1)} px (${m.text})`);
      if (Math.abs(m.ratio - vp.scale) > 0.01) throw new Error(`${m.where}: the game sizes for ratio ${m.ratio}, the page has ${vp.scale}`);
      if (vp.scale >= 2 && short < 44 - 0.5) throw new Error(`${m.where}: ${m.control} is ${m.controlWidth.toFixed(1)}x${m.controlHeight.toFixed(1)} CSS px (need 44)`);
      if (vp.scale >= 2 && m.textPixels < 12 - 0.5) throw new Error(`${m.where}: ${m.text} is ${m.textPixels.toFixed(1)} CSS px (need 12)`);
    }
    return lines.join('; ');
  });

  if (vp.measure) {
    await step(`frame rate in the sandbox (${Math.round(vp.width * vp.scale)}x${Math.round(vp.height * vp.scale)}) during a touch stroke`, async () => {
      // Idle first, then a continuous zig-zag stroke of sand; frames counted by the game.
      await finger.tap(await waitForUi(page, 'SandButton'));
      await sleep(300);
      const idle = await measureFps(page, 2000, null);
      const busy = await measureFps(page, opts.strokeSeconds * 1000, finger, vp);
      figures.fpsIdle = idle.fps;
      figures.fpsStroke = busy.fps;
      figures.mainMsIdle = idle.mainMsPerFrame;
      figures.mainMsStroke = busy.mainMsPerFrame;
      figures.world = { w: Math.round(vp.width * vp.scale), h: Math.round(vp.height * vp.scale) };
      await screenshot('sandbox-after-strokes');
      if (busy.frames <= 0) throw new Error('no frames ran during the stroke');
      return `idle ${idle.fps.toFixed(1)} fps, during a stroke ${busy.fps.toFixed(1)} fps (${busy.frames} frames in ${(busy.ms / 1000).toFixed(1)} s; browser animation frames ${busy.rafFps.toFixed(1)}/s)`;
    });
  }

  await step('a reload keeps a stored preference (the sound volume)', async () => {
    await load('reload');
    await waitForScreen(page, 'MainMenu');
    const settings = await waitForUi(page, 'SettingsButton');
    await sleep(300);
    await finger.tap(settings);
    const slider = await waitForUi(page, 'SoundSlider');
    await sleep(1000);  // the panel's opening animation
    // The slider is 720 reference units wide on a canvas scaled by the smaller of
    // width/1080 and height/1920: a tap at 35 % of its width left of centre sets ~0.15.
    const k = Math.min(vp.width / 1080, vp.height / 1920);
    const crop = { x: (slider.x - 400 * k) * vp.scale, y: (slider.y - 50 * k) * vp.scale, w: 800 * k * vp.scale, h: 100 * k * vp.scale };
    const initial = await screenshot('settings-initial');
    await finger.tap({ x: slider.x - 0.35 * 720 * k, y: slider.y });
    await sleep(700);
    const changed = await screenshot('settings-changed');
    const moved = changedShare(initial, changed, crop);
    if (moved < 0.01) throw new Error(`the sound slider did not move under a tap (${(moved * 100).toFixed(2)} % of its pixels changed); see ${lastShot}`);
    await sleep(2500);  // the data folder's sync to IndexedDB
    await load('reload');
    await waitForScreen(page, 'MainMenu');
    const settings2 = await waitForUi(page, 'SettingsButton');
    await sleep(300);
    await finger.tap(settings2);
    await waitForUi(page, 'SoundSlider');
    await sleep(1000);
    // A page cannot quit: its settings panel offers no QUIT GAME.
    if (await Hooks.findUi(page, 'QuitButton')) throw new Error('the settings panel shows QUIT GAME in a page, where the game cannot quit');
    const reloaded = await screenshot('settings-after-reload');
    const drift = changedShare(changed, reloaded, crop);
    const back = changedShare(initial, reloaded, crop);
    if (drift > moved * 0.25) {
      throw new Error(`after the reload the sound slider differs from its set state in ${(drift * 100).toFixed(2)} % of its pixels (${(back * 100).toFixed(2)} % from the default one): the stored volume was not kept; see ${lastShot}`);
    }
    return `slider moved ${(moved * 100).toFixed(1)} % of its pixels; after the reload ${(drift * 100).toFixed(2)} % differ from the set state`;
  });

  await step('the back hook goes back a screen and leaves the page its main menu', async () => {
    const call = (name) => page.evaluate((n) => globalThis.Module.ccall(n, 'number', [], []), name);
    await waitForScreen(page, 'MainMenu');
    // An open panel (the settings, left open by the step before) is closed first.
    if (!(await Hooks.findUi(page, 'SettingsPanel'))) {
      await finger.tap(await waitForUi(page, 'SettingsButton'));
      await waitForUi(page, 'SettingsPanel');
    }
    if ((await call('sandsmash_back')) !== 1) throw new Error('sandsmash_back did not close the settings panel');
    await sleep(300);
    if (await Hooks.findUi(page, 'SettingsPanel')) throw new Error('the settings panel stayed open after the back gesture');
    await finger.tap(await waitForUi(page, 'PlayButton'));
    await waitForScreen(page, 'ModeSelection', 20000);
    if ((await call('sandsmash_main_menu_showing')) !== 0) throw new Error('the main menu is reported on mode selection');
    if ((await call('sandsmash_back')) !== 1) throw new Error('sandsmash_back did not take the back gesture on mode selection');
    await waitForScreen(page, 'MainMenu', 20000);
    if ((await call('sandsmash_main_menu_showing')) !== 1) throw new Error('the main menu is not reported as showing');
    // Nothing is left to go back to in the game: the page itself may go back, and no quit question shows.
    if ((await call('sandsmash_back')) !== 0) throw new Error('sandsmash_back took the gesture on the main menu');
    await sleep(500);
    if (await Hooks.findUi(page, 'QuitPanel')) throw new Error('a quit question showed in a page');
    return 'closed the settings, mode selection -> main menu; 0 on the main menu';
  });

  // Not skipped by earlier failures: errors are what explains them.
  stepNo++;
  {
    const name = 'the console shows no error';
    if (errors.length) {
      results.push({ viewport: tag, step: name, status: 'fail', message: `${errors.length} error(s):\n      ${errors.slice(0, 20).join('\n      ')}` });
    } else {
      const note = allowedSeen.length ? `allowed: ${allowedSeen.map((a) => `${a.text} (${a.reason})`).join('; ')}` : '';
      results.push({ viewport: tag, step: name, status: 'pass', message: note });
    }
  }

  trace(`${tag}: closing`);
  fs.writeFileSync(path.join(opts.out, `${tag}-console.log`), consoleLines.join('\n') + '\n');
  await context.close();
  report.results.push(...results);
  report.figures[tag] = figures;
}

async function measureFps(page, ms, finger, vp) {
  const f0 = await Hooks.frameCount(page);
  const r0 = await page.evaluate(() => globalThis.__webtestRaf);
  const b0 = await page.evaluate(() => globalThis.__webtestBusyMs);
  const t0 = Date.now();
  if (!finger) {
    await sleep(ms);
  } else {
    // Zig-zag across the drawing area, one move per ~16 ms.
    const yTop = vp.height * 0.3, yBottom = vp.height * 0.6;
    await finger.down(vp.width * 0.15, yTop);
    let i = 0;
    while (Date.now() - t0 < ms) {
      const t = (i++ % 60) / 60;
      const x = vp.width * (0.15 + 0.7 * (t < 0.5 ? t * 2 : 2 - t * 2));
      const y = yTop + (yBottom - yTop) * ((i % 240) / 240);
      await finger.move(x, y);
      await sleep(16);
    }
    await finger.up();
  }
  const f1 = await Hooks.frameCount(page);
  const r1 = await page.evaluate(() => globalThis.__webtestRaf);
  const b1 = await page.evaluate(() => globalThis.__webtestBusyMs);
  const elapsed = Date.now() - t0;
  return { frames: f1 - f0, ms: elapsed, fps: ((f1 - f0) * 1000) / elapsed, rafFps: ((r1 - r0) * 1000) / elapsed,
    mainMsPerFrame: f1 > f0 ? (b1 - b0) / (f1 - f0) : null };
}

// ------------------------------------------------------------------ sizes

// What a browser downloads: the files next to index.html (emscripten writes its
// output flat; a build tree beside it is not served to the page), each counted
// once: the precompressed .gz / .br copies are its encodings, not extra files.
function downloadSize(dir) {
  const files = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    if (!e.isFile() || /^(CMakeCache\.txt|\.ninja_.*|build\.ninja|cmake_install\.cmake|compile_commands\.json|.*\.log)$/.test(e.name)) continue;
    const p = path.join(dir, e.name);
    if (/\.(gz|br)$/.test(p) && fs.existsSync(p.replace(/\.(gz|br)$/, ''))) continue;
    const data = fs.readFileSync(p);
    const br = fs.existsSync(`${p}.br`) ? fs.statSync(`${p}.br`).size : null;
    files.push({ file: e.name, raw: data.length, gzip: zlib.gzipSync(data, { level: 9 }).length, br });
  }
  files.sort((a, b) => b.raw - a.raw);
  const sum = (k) => files.reduce((s, f) => s + (f[k] == null ? (k === 'br' ? f.gzip : 0) : f[k]), 0);
  return { files, raw: sum('raw'), gzip: sum('gzip'), br: files.some((f) => f.br != null) ? sum('br') : null };
}

const mb = (n) => `${(n / 1e6).toFixed(2)} MB`;
const ms1 = (n) => (n == null ? '-' : n.toFixed(1));

// ------------------------------------------------------------------ main

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  fs.rmSync(opts.out, { recursive: true, force: true });
  fs.mkdirSync(opts.out, { recursive: true });
  const viewports = opts.viewports.length ? VIEWPORTS.filter((v) => opts.viewports.includes(v.name)) : VIEWPORTS.filter((v) => v.byDefault !== false);
  if (!viewports.length) throw new Error(`no viewport named ${opts.viewports.join(', ')}; known: ${VIEWPORTS.map((v) => v.name).join(', ')}`);

  const executablePath = findChromium();
  const server = await startServer(opts, path.join(opts.out, 'server.log'));
  const report = { results: [], figures: {}, chromium: executablePath };
  let browser = null;
  const cleanup = async () => {
    if (browser) await browser.close().catch(() => {});
    await server.stop();
  };
  for (const sig of ['SIGINT', 'SIGTERM']) {
    process.on(sig, () => cleanup().finally(() => process.exit(130)));
  }
  try {
    if (server.headers.coop !== 'same-origin' || server.headers.coep !== 'require-corp') {
      report.results.push({ viewport: '-', step: 'the server sends the cross-origin isolation headers', status: 'fail',
        message: `COOP=${server.headers.coop} COEP=${server.headers.coep}` });
    }
    trace('launching chromium');
    browser = await chromium.launch({
      executablePath,
      headless: true,
      // Playwright adds --no-sandbox itself; the rest keeps Chromium off the
      // network and on its software WebGL (SwiftShader) without a GPU.
      args: [
        // No --disable-gpu: the GPU process on SwiftShader composites a 1080x2340
        // canvas at 60 fps, the software compositor without it at 30.
        '--use-angle=swiftshader',
        '--enable-unsafe-swiftshader',
        '--disable-quic',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--no-first-run',
        '--autoplay-policy=user-gesture-required',
      ],
      timeout: 60000,
    });
    report.browserVersion = browser.version();
    for (const vp of viewports) await runViewport(browser, server, vp, opts, report);
  } finally {
    await cleanup();
  }

  trace('sizes');
  const sizes = downloadSize(opts.dir);
  report.sizes = sizes;
  fs.writeFileSync(path.join(opts.out, 'report.json'), JSON.stringify(report, null, 2) + '\n');

  console.log(`\nBrowser test (Chromium ${report.browserVersion}, ${executablePath}):`);
  for (const r of report.results) {
    const mark = r.status === 'pass' ? 'PASS' : r.status === 'fail' ? 'FAIL' : 'SKIP';
    console.log(`  ${mark}  [${r.viewport}] ${r.step}${r.ms != null ? ` (${(r.ms / 1000).toFixed(1)} s)` : ''}${r.message ? `\n        ${r.message}` : ''}${r.screenshot ? `\n        screenshot: ${r.screenshot}` : ''}`);
  }
  console.log('\nFigures:');
  for (const [tag, f] of Object.entries(report.figures)) {
    const parts = [];
    if (f.firstFrameReportedMs != null) parts.push(`first frame ${f.firstFrameReportedMs} ms (game's line), ${f.firstFrameObservedMs} ms navigation to line`);
    if (f.wireBytes != null) parts.push(`first load ${mb(f.wireBytes)} over the wire in ${f.wireRequests} requests`);
    if (f.fpsMenu != null) parts.push(`main menu ${f.fpsMenu.toFixed(1)} fps (main thread ${ms1(f.mainMsMenu)} ms per frame)`);
    if (f.fpsStroke != null) parts.push(`sandbox ${f.world.w}x${f.world.h}: ${f.fpsIdle.toFixed(1)} fps idle, ${f.fpsStroke.toFixed(1)} fps during a stroke (main thread ${ms1(f.mainMsIdle)} / ${ms1(f.mainMsStroke)} ms per frame)`);
    console.log(`  [${tag}] ${parts.join('; ') || '-'}`);
  }
  const brText = (b) => (b != null ? `, ${mb(b)} brotli` : '');
  console.log(`  download (${path.relative(root, opts.dir) || opts.dir}): ${mb(sizes.raw)} raw, ${mb(sizes.gzip)} gzip -9${brText(sizes.br)}`);
  for (const f of sizes.files.slice(0, 6)) console.log(`    ${f.file}: ${mb(f.raw)} raw, ${mb(f.gzip)} gzip -9${brText(f.br)}`);
  console.log(`  screenshots and logs: ${opts.out}`);
  const failures = report.results.filter((r) => r.status === 'fail').length;
  console.log(failures ? `\n${failures} check(s) failed.` : '\nAll browser checks passed.');
  process.exitCode = failures ? 1 : 0;
}

main().catch((e) => {
  console.error(`web test: ${e.message || e}`);
  process.exitCode = 2;
});
