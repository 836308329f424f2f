#!/usr/bin/env node
// Browser test of the start as a player meets it on any host: from a plain
// static server that sends no isolation headers the page starts (its service
// worker adds them and it reloads once), and works offline once loaded; a
// file that fails to download (a 404 on each in turn) gives a plain message
// with TRY AGAIN, which starts the game once the file is there; the remote
// configuration served next to index.html is asked for, and its answer (a
// value, 503, no answer before the deadline, garbage) decides whether the
// player sees the banner.
// Usage: node tests/web/startup.mjs [--dir build/web/site] [--out build/web-test]
import fs from 'node:fs';
import path from 'node:path';
import { root, sleep, waitFor, startServer, launch, newContext, gamePage, checklist, parseDirOut, PHONE } from './lib.mjs';

const o = parseDirOut(process.argv.slice(2), { dir: path.join(root, 'build', 'web', 'site'), out: path.join(root, 'build', 'web-test') });
fs.mkdirSync(o.out, { recursive: true });

const plain = await startServer(o.dir, { plain: true });
const isolating = await startServer(o.dir);
const browser = await launch();
const list = checklist(o.out, 'startup');
let current = null;
const logs = [];
try {
  // ---- a plain static host --------------------------------------------------------
  {
    const context = await newContext(browser);
    const G = await gamePage(context);
    current = G;
    await list.check('a plain static host (no isolation headers): the page starts under its service worker', () => current.page, async () => {
      const first = await G.page.goto(plain.url, { waitUntil: 'load', timeout: 60000 });
      if (first.headers()['cross-origin-embedder-policy']) throw new Error('the plain server sent COEP');
      await G.started(60000);
      await G.screen('MainMenu');
      const iso = await G.page.evaluate(() => globalThis.crossOriginIsolated);
      if (!iso) throw new Error('running, yet not cross-origin isolated');
      if (G.errors.length) throw new Error(G.errors.slice(0, 3).join('; '));
      return 'isolated by the service worker after one reload; main menu shown';
    });
    await list.check('once loaded, the page starts again without a connection', () => current.page, async () => {
      await context.setOffline(true);
      try {
        await G.page.reload({ waitUntil: 'load', timeout: 60000 });
        await G.started(60000);
        await G.screen('MainMenu');
      } finally {
        await context.setOffline(false);
      }
      return 'main menu offline';
    });
    logs.push(...G.lines);
    await context.close();
  }

  // ---- a file that fails to download --------------------------------------------------
  for (const file of ['index.js', 'index.wasm', 'index.data', 'index.worker.js']) {
    const context = await newContext(browser, PHONE, { serviceWorkers: 'block' });
    let broken = true;
    await context.route(`**/${file}`, (r) => (broken ? r.fulfill({ status: 404, body: 'not found' }) : r.continue()));
    const G = await gamePage(context);
    current = G;
    await list.check(`a 404 on ${file}: a message naming the failure and TRY AGAIN, which then starts the game`, () => current.page, async () => {
      await G.page.goto(isolating.url, { waitUntil: 'load', timeout: 60000 });
      const text = await waitFor('the failure message', 30000, () => G.notice());
      if (!/could not be downloaded/.test(text) || !text.includes(file)) throw new Error(`the page says "${text}"`);
      await G.page.screenshot({ path: path.join(o.out, `startup-404-${file}.png`) });
      broken = false;
      const b = await G.tapNoticeButton();
      if (b.w < 44 || b.h < 44) throw new Error(`TRY AGAIN is ${b.w}x${b.h} CSS px`);
      await G.started(60000);
      await G.screen('MainMenu');
      return `"${text}"`;
    });
    logs.push(...G.lines);
    await context.close();
  }

  // ---- the remote configuration's answers -----------------------------------------------
  const answers = [
    { what: 'a value (ads off)', banner: false, answer: (r) => r.fulfill({ status: 200, contentType: 'application/json', body: '{"entries":{"IsAdsEnableGoogle_Version5":"false"}}' }), line: /Fetch completed successfully!/ },
    { what: '503', banner: true, answer: (r) => r.fulfill({ status: 503, body: 'busy' }), line: /Fetch failed for unknown reason/ },
    { what: 'garbage', banner: true, answer: (r) => r.fulfill({ status: 200, contentType: 'application/json', body: '{"entries": [tru' }), line: /Fetch failed for unknown reason/ },
    { what: 'no answer before the deadline', banner: true, answer: () => {}, line: /timed out after/, lineMs: 20000 },
  ];
  for (const a of answers) {
    const context = await newContext(browser, PHONE, { serviceWorkers: 'block' });
    let asked = null;
    await context.route('**/remote_config.json', (r) => {
      asked = r.request().url();
      a.answer(r);
    });
    const G = await gamePage(context);
    current = G;
    await list.check(`remote configuration answered with ${a.what}: the banner ${a.banner ? 'shows' : 'stays away'} and the game plays`, () => current.page, async () => {
      await G.page.goto(isolating.url, { waitUntil: 'load', timeout: 60000 });
      await G.started();
      await G.screen('MainMenu');
      await waitFor('the request for remote_config.json', 15000, () => asked);
      if (new URL(asked).href !== new URL('remote_config.json', isolating.url).href) throw new Error(`asked ${asked}`);
      // The banner comes 4 s after the start when the switch is on.
      const seen = await waitFor('the banner', 9000, () => G.ui('Banner')).then(() => true, () => false);
      if (seen !== a.banner) throw new Error(`the banner ${seen ? 'shows' : 'does not show'}`);
      await G.line(a.line, a.lineMs || 10000);
      const f0 = await G.frames();
      await G.tapUi('PlayButton');
      await G.screen('ModeSelection');
      if ((await G.frames()) <= f0) throw new Error('the game stood still');
      // (The browser's own line about a 503 answer is not the game's.)
      const bad = G.errors.filter((e) => !/Failed to load resource: the server responded with a status of 503/.test(e));
      if (bad.length) throw new Error(bad.slice(0, 3).join('; '));
      return `asked ${new URL(asked).pathname}; banner ${seen ? 'shown' : 'not shown'}; PLAY works`;
    });
    logs.push(...G.lines);
    await context.close();
  }
} finally {
  fs.writeFileSync(path.join(o.out, 'startup-console.log'), logs.join('\n') + '\n');
  await browser.close().catch(() => {});
  plain.stop();
  isolating.stop();
}
process.exitCode = list.print('Starting the page') ? 1 : 0;
