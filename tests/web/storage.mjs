#!/usr/bin/env node
// Browser test of what a player keeps: a world saved in the sandbox gallery is
// there, thumbnail and all, after a reload right after "Saved in slot 1"; a
// second tab says the game is open in another tab, takes over on PLAY HERE
// (the first one stops and says so) after reading what the first one stored,
// and the first one takes it back the same way with nothing of either lost;
// SHARE PICTURE downloads the picture; the back gesture goes to the previous
// screen and leaves the page only from the main menu.
// Usage: node tests/web/storage.mjs [--dir build/web/site] [--out build/web-test]
import fs from 'node:fs';
import path from 'node:path';
import { decodePng, changedShare } from './png.mjs';
import { root, sleep, waitFor, startServer, launch, newContext, gamePage, checklist, parseDirOut, PHONE } from './lib.mjs';

const o = parseDirOut(process.argv.slice(2), { dir: path.join(root, 'build', 'web', 'site'), out: path.join(root, 'build', 'web-test') });
fs.mkdirSync(o.out, { recursive: true });

const server = await startServer(o.dir);
const browser = await launch();
const list = checklist(o.out, 'storage');
let current = null;
try {
  // One browser profile (one IndexedDB) for both tabs. No banner: the remote
  // switch says no ads, so the sandbox's top bar is free to tap.
  const context = await newContext(browser, PHONE, { serviceWorkers: 'block' });
  await context.route('**/remote_config.json', (r) => r.fulfill({ status: 200, contentType: 'application/json',
    body: JSON.stringify({ entries: { IsAdsEnableGoogle_Version5: 'false' } }) }));
  const A = await gamePage(context);
  current = A;
  const shot = async (G, label) => decodePng(await G.page.screenshot({ path: path.join(o.out, `storage-${label}.png`) }));

  const toSandbox = async (G) => {
    await G.started();
    await G.screen('MainMenu');
    await G.tapUi('PlayButton');
    await G.screen('ModeSelection');
    await G.tapUi('FallingSandCard');
    await G.screen('FallingSand');
    await G.closeAd();
  };
  const openGallery = async (G) => {
    await G.tapUi('SaveButton');
    await waitFor('the gallery', 10000, () => G.ui('Slot1Button'));
    await sleep(800);  // its opening animation
  };
  const paint = async (G, y) => {
    await G.tapUi('WallButton');
    await sleep(300);
    await G.down(PHONE.width * 0.2, PHONE.height * y);
    for (let i = 1; i <= 20; ++i) {
      await G.move(PHONE.width * (0.2 + 0.6 * i / 20), PHONE.height * y);
      await sleep(20);
    }
    await G.up();
    await sleep(300);
  };
  // The left part of a slot (its thumbnail), in image pixels.
  const thumbArea = (p, dx) => ({ x: (p.x - 0.45 * dx) * PHONE.scale, y: (p.y - 0.18 * dx) * PHONE.scale, w: 0.4 * dx * PHONE.scale, h: 0.36 * dx * PHONE.scale });
  let empty = null, slot1 = null, slot2 = null, dx = 0;
  const saveInto = async (G, n) => {
    await G.tapUi(`Slot${n}Button`);
    return G.line(new RegExp(`Sandbox gallery: saved slot ${n}\\b`), 15000);
  };

  await list.check('a world saved in the gallery is there with its thumbnail after a reload right after "Saved"', () => current.page, async () => {
    await A.page.goto(server.url, { waitUntil: 'load', timeout: 60000 });
    await toSandbox(A);
    await paint(A, 0.45);
    await openGallery(A);
    slot1 = await A.ui('Slot1Button');
    slot2 = await A.ui('Slot2Button');
    dx = slot2.x - slot1.x;
    empty = await shot(A, '1-gallery-empty');
    await saveInto(A, 1);
    await A.page.reload({ waitUntil: 'load', timeout: 60000 });
    await toSandbox(A);
    await openGallery(A);
    await A.tapUi('LoadTabButton');
    await sleep(500);
    const after = await shot(A, '2-gallery-after-reload');
    const one = changedShare(empty, after, thumbArea(slot1, dx));
    const two = changedShare(empty, after, thumbArea(slot2, dx));
    if (one < 0.15) throw new Error(`slot 1's thumbnail is not drawn after the reload (${(one * 100).toFixed(1)} % of it changed from the empty slot)`);
    if (two > 0.05) throw new Error(`slot 2 changed too (${(two * 100).toFixed(1)} %): the comparison is off`);
    await A.tapUi('CloseGalleryButton');
    return `slot 1's thumbnail area ${(one * 100).toFixed(0)} % changed from the empty slot, slot 2 ${(two * 100).toFixed(1)} %`;
  });

  const B = await gamePage(context);
  await list.check('a second tab says the game is open in another tab and does not start', () => B.page, async () => {
    await B.page.goto(server.url, { waitUntil: 'load', timeout: 60000 });
    const text = await waitFor('the notice in the second tab', 20000, () => B.notice());
        if (!/open in another tab/.test(text)) throw new Error(`the second tab says "${text}"`);
    await shot(B, '2-second-tab-notice');
    await sleep(1000);
    if ((await B.frames()) > 0) throw new Error('the second tab runs the game as well');
    // (The first tab is in the background now, where the browser holds its frames back.)
    if (await A.notice()) throw new Error(`the first tab says "${await A.notice()}" without being asked`);
    return `"${text}"`;
  });

  await list.check('PLAY HERE in the second tab takes over: the first stops and says so, the second has its saves', () => B.page, async () => {
    current = B;
    await B.page.bringToFront();  // the player is in this tab
    const button = await B.tapNoticeButton();
    if (button.w < 44 || button.h < 44) throw new Error(`the button is ${button.w}x${button.h} CSS px`);
    const text = await waitFor('the first tab to say it stopped', 20000, async () => {
      const t = await A.notice();
      return /now open in another tab/.test(t) && t;
    });
    const f0 = await A.frames();
    await sleep(700);
    if ((await A.frames()) !== f0) throw new Error('the first tab still runs after handing over');
    await toSandbox(B);
    await openGallery(B);
    await B.tapUi('LoadTabButton');
    await sleep(500);
    const seen = await shot(B, '3-second-tab-gallery');
    if (changedShare(empty, seen, thumbArea(slot1, dx)) < 0.15) throw new Error('the second tab does not have slot 1');
    await B.tapUi('SaveTabButton');
    await sleep(300);
    await saveInto(B, 2);
    return `first tab: "${text}"; the second tab opened the gallery with slot 1 and saved slot 2`;
  });

  await list.check('the first tab takes it back with PLAY HERE and has both slots', () => A.page, async () => {
    current = A;
    await A.page.bringToFront();
    await A.tapNoticeButton();
    await waitFor('the second tab to say it stopped', 30000, async () => /now open in another tab/.test(await B.notice()));
    await toSandbox(A);
    await openGallery(A);
    await A.tapUi('LoadTabButton');
    await sleep(500);
    const both = await shot(A, '4-first-tab-back');
    const one = changedShare(empty, both, thumbArea(slot1, dx));
    const two = changedShare(empty, both, thumbArea(slot2, dx));
    if (one < 0.15 || two < 0.15) throw new Error(`slot thumbnails changed ${(one * 100).toFixed(0)} % and ${(two * 100).toFixed(0)} % from empty: a slot is missing`);
    return `slots 1 and 2 there (${(one * 100).toFixed(0)} %, ${(two * 100).toFixed(0)} % changed from empty)`;
  });

  await list.check('SHARE PICTURE downloads the picture (no share sheet here) and keeps nothing in storage', () => A.page, async () => {
    const [download] = await Promise.all([A.page.waitForEvent('download', { timeout: 15000 }), A.tapUi('ShareButton')]);
    const name = download.suggestedFilename();
    if (!/^sandbox-\d{8}-\d{6}\.png$/.test(name)) throw new Error(`the download is called ${name}`);
    const file = path.join(o.out, `storage-${name}`);
    await download.saveAs(file);
    const img = decodePng(fs.readFileSync(file));
    const line = await A.line(/Sandbox gallery: handed the picture/);
    if (A.lines.some((l) => /wrote the picture/.test(l))) throw new Error('the picture was written into the data folder');
    await A.tapUi('CloseGalleryButton');
    return `${name}, ${img.width}x${img.height}; ${line.replace(/^\[\w+\] /, '')}`;
  });

  // A page of its own (another profile), opened from another page, as from a link.
  const backContext = await newContext(browser, PHONE, { serviceWorkers: 'block' });
  const C = await gamePage(backContext);
  await list.check('the back gesture goes to the previous screen, and leaves the page only from the main menu', () => C.page, async () => {
    const before = 'data:text/html,<title>before</title><link rel="icon" href="data:,">';
    await C.page.goto(before, { waitUntil: 'load', timeout: 30000 });
    await C.page.goto(server.url, { waitUntil: 'load', timeout: 60000 });
    await C.started();
    await C.screen('MainMenu');
    await C.tapUi('PlayButton');
    await C.screen('ModeSelection');
    await sleep(300);
    await C.page.goBack({ timeout: 10000 }).catch(() => null);
    await C.screen('MainMenu', 20000);
    if (C.page.url() !== server.url) throw new Error(`the page went to ${C.page.url()}`);
    await sleep(300);
    await C.page.goBack({ timeout: 10000 }).catch(() => null);
    await waitFor('the page to be left', 10000, async () => C.page.url().startsWith('data:'));
    return 'mode selection -> main menu on the page; from the main menu back to the page before';
  });
  A.errors.push(...C.errors);

  await list.check('the console shows no error in either tab', () => A.page, async () => {
    const errors = [...A.errors, ...B.errors];
    if (errors.length) throw new Error(errors.slice(0, 5).join('; '));
  });
  fs.writeFileSync(path.join(o.out, 'storage-console.log'), [...A.lines, '----', ...B.lines].join('\n') + '\n');
} finally {
  await browser.close().catch(() => {});
  server.stop();
}
process.exitCode = list.print('Saves and tabs in the browser') ? 1 : 0;
