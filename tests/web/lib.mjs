// Helpers of the browser tests that play the page as a phone player would
// (storage.mjs, startup.mjs): the local server, the browser, the game's exported
// hooks, touches through the DevTools protocol and waits.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export async function waitFor(what, ms, probe) {
  const deadline = Date.now() + ms;
  let last = '';
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
    } catch (e) {
      last = String(e.message || e);
    }
    if (Date.now() > deadline) throw new Error(`${what}: not reached within ${ms / 1000} s${last ? ` (${last})` : ''}`);
    await sleep(100);
  }
}

// web/serve.py on a free loopback port; `plain` leaves out the isolation headers.
export async function startServer(dir, { plain = false } = {}) {
  if (!fs.existsSync(path.join(dir, 'index.html'))) throw new Error(`${dir}/index.html is missing: build it first (scripts/web.sh)`);
  const port = await freePort();
  const args = [path.join(root, 'web', 'serve.py'), '--quiet', '--port', String(port), '--dir', dir];
  if (plain) args.push('--plain');
  const proc = spawn('python3', args, { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  await waitFor('the server', 15000, async () => (await fetch(url)).ok);
  return { url, stop: () => proc.kill('SIGTERM') };
}

export async function launch() {
  const { chromium } = await import('playwright-core');
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--autoplay-policy=user-gesture-required'],
  });
}

export const PHONE = { width: 540, height: 960, scale: 1 };

export function newContext(browser, vp = PHONE, extra = {}) {
  return browser.newContext({
    viewport: { width: vp.width, height: vp.height }, deviceScaleFactor: vp.scale, isMobile: true, hasTouch: true, ...extra,
  });
}

// One page of the game: its hooks, a finger, the console and the player's waits.
export async function gamePage(context) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const lines = [];
  const errors = [];
  page.on('console', (m) => {
    lines.push(`[${m.type()}] ${m.text()}`);
    if (m.type() === 'error') errors.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('crash', () => errors.push('page crashed'));
  const pt = (x, y) => [{ x, y, id: 1, radiusX: 3, radiusY: 3, force: 1 }];
  const G = {
    page, lines, errors,
    scene: () => page.evaluate(() => globalThis.Module.ccall('sandsmash_scene_name', 'string', [], [])),
    frames: () => page.evaluate(() => (globalThis.Module && globalThis.Module.calledRun ? globalThis.Module.ccall('sandsmash_frame_count', 'number', [], []) : 0)),
    // Centre of the active UI element `name` in page CSS pixels, or null.
    ui: (name) => page.evaluate((name) => {
      const M = globalThis.Module;
      if (!M || !M.calledRun) return null;
      const p = M._malloc(8);
      try {
        if (!M.ccall('sandsmash_find_ui', 'number', ['string', 'number'], [name, p])) return null;
        const r = M.canvas.getBoundingClientRect();
        return { x: r.left + M.getValue(p, 'float'), y: r.top + M.getValue(p + 4, 'float') };
      } finally {
        M._free(p);
      }
    }, name),
    // The page's own message over the game (another tab, a failed start), or ''.
    notice: () => page.evaluate(() => {
      const box = document.getElementById('notice');
      return box && !box.hidden ? document.getElementById('notice-text').textContent : '';
    }),
    down: (x, y) => cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: pt(x, y) }),
    move: (x, y) => cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: pt(x, y) }),
    up: () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
    async tap(p, holdMs = 150) {
      await G.down(p.x, p.y);
      await sleep(holdMs);
      await G.up();
    },
    async tapUi(name, ms = 15000) {
      await G.tap(await waitFor(`UI element "${name}"`, ms, () => G.ui(name)));
    },
    // A tap on the notice's button, where a finger would press it.
    async tapNoticeButton() {
      const r = await waitFor('the notice button', 10000, () => page.evaluate(() => {
        const b = document.getElementById('notice-button');
        if (!b || b.hidden || document.getElementById('notice').hidden) return null;
        const r = b.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width, h: r.height };
      }));
      await G.tap(r);
      return r;
    },
    // The scene is active and its loading panel (which takes touches) has gone.
    async screen(name, ms = 40000) {
      await waitFor(`scene "${name}"`, ms, async () => (await G.scene()) === name);
      await waitFor(`the loading panel over "${name}" to go`, 20000, async () => !(await G.ui('Loading')));
    },
    async started(ms = 40000) {
      await waitFor('the game to start', ms, async () => (await G.frames()) > 0);
    },
    // Scene starts may show the house interstitial: a player closes it.
    async closeAd(lookMs = 2500) {
      const deadline = Date.now() + lookMs;
      while (Date.now() < deadline) {
        if (await G.ui('FullScreenAd')) {
          await sleep(200);
          await G.tapUi('AdCloseButton', 20000);
          await waitFor('the interstitial to close', 8000, async () => !(await G.ui('FullScreenAd')));
          return;
        }
        await sleep(100);
      }
    },
    line: (re, ms = 15000) => waitFor(`a console line matching ${re}`, ms, () => lines.find((l) => re.test(l))),
  };
  return G;
}

// Runs named checks, each failure recorded with a screenshot; prints a summary.
export function checklist(outDir, tag) {
  const results = [];
  return {
    results,
    async check(name, page, fn) {
      const t0 = Date.now();
      try {
        const message = await fn();
        results.push({ name, status: 'pass', message: message || '', ms: Date.now() - t0 });
      } catch (e) {
        let file = null;
        try {
          file = path.join(outDir, `${tag}-failure-${results.length + 1}.png`);
          await page().screenshot({ path: file });
        } catch {
          file = null;
        }
        results.push({ name, status: 'fail', message: String(e.message || e), screenshot: file, ms: Date.now() - t0 });
      }
    },
    print(title) {
      console.log(`\n${title}:`);
      for (const r of results) {
        console.log(`  ${r.status === 'pass' ? 'PASS' : 'FAIL'}  ${r.name} (${(r.ms / 1000).toFixed(1)} s)${r.message ? `\n        ${r.message}` : ''}${r.screenshot ? `\n        screenshot: ${r.screenshot}` : ''}`);
      }
      const failed = results.filter((r) => r.status !== 'pass').length;
      console.log(failed ? `\n${failed} check(s) failed.` : '\nAll checks passed.');
      return failed;
    },
  };
}

export function parseDirOut(argv, defaults) {
  const o = { ...defaults };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--dir') o.dir = path.resolve(argv[++i]);
    else if (argv[i] === '--out') o.out = path.resolve(argv[++i]);
    else throw new Error(`unknown option ${argv[i]}`);
  }
  return o;
}
