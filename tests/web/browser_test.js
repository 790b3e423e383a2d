#!/usr/bin/env node
'use strict';
// The game in a real browser: Debian's Chromium, headless, on a local server, in phone-sized
// touch viewports. It taps and drags with real touch events where a player's fingers would go
// (the page's driver says where the buttons are) and reads the game's state through the same
// driver protocol the headless game speaks.
//
// usage: browser_test.js SITE_DIR [--screenshots DIR] [--contract PREFS_TEST_JS] [--only WORDS[,WORDS...]]
// --contract runs the preferences store's tests (the web build's prefs_test.js) in a page too,
// against the browser's real localStorage.
// Prints one line per check and "N passed, N failed"; exits 0 when all passed, 77 when no
// browser is installed. Ends only the browser it started.

const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const { Browser, sleep } = require('./cdp.js');

const args = process.argv.slice(2);
const site = args[0];
const shotsDir = args.includes('--screenshots') ? args[args.indexOf('--screenshots') + 1] : null;
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : null;
const contractJs = args.includes('--contract') ? path.resolve(args[args.indexOf('--contract') + 1]) : null;
const chromium = process.env.LW_CHROMIUM || '/usr/bin/chromium';
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error('browser_test: give the folder of the built page (index.html not found in ' + site + ')');
  process.exit(2);
}
if (!fs.existsSync(chromium)) {
  console.log('browser_test: skipped: no browser at ' + chromium + ' (Debian package chromium)');
  process.exit(77);
}

// Phones: a 3x screen (drawn at the capped ratio of 2) for the pictures, and the same phone at
// 1x for the checks of play, which software rendering then runs at several times the rate.
const LANDSCAPE = { width: 844, height: 390, scale: 3 };
const PORTRAIT = { width: 390, height: 844, scale: 3 };
const PLAY = { width: 844, height: 390, scale: 1 };
// Software rendering on a busy machine is slow: waits are generous, checks are not.
const PATIENCE = 60000;
const traceStart = Date.now();

// --- a static server for the built page --------------------------------------------------------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.json': 'application/json' };

function serve(root) {
  const served = [];
  const state = { offline: false };
  const server = http.createServer((req, res) => {
    // No connection: the socket is dropped before any answer, as a phone with no signal sees it.
    if (state.offline) { req.socket.destroy(); return; }
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    // /contract/: the preferences tests' program and the page that runs it.
    let base = root, rel = name;
    if (contractJs && name.startsWith('contract/')) {
      rel = name.slice('contract/'.length);
      base = rel === 'index.html' ? __dirname : path.dirname(contractJs);
      if (rel === 'index.html') rel = 'contract_page.html';
    }
    const file = path.resolve(base, rel);
    if (!file.startsWith(path.resolve(base) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const body = fs.readFileSync(file);
    served.push({ name, bytes: body.length, gzip: zlib.gzipSync(body, { level: 9 }).length });
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, served, state, port: server.address().port })));
}

// --- pictures ------------------------------------------------------------------------------------

// Decodes an 8-bit RGB or RGBA PNG (what the browser's screenshots are) into RGBA rows.
function decodePng(buf) {
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const tag = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (tag === 'IHDR') {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0) throw new Error('not an 8-bit RGB(A) PNG');
      type = data[9];
    } else if (tag === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride), row = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let v = src[i];
      if (f === 1) v += a; else if (f === 2) v += b; else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) { const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c); v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      row[i] = v & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) out[(y * width + x) * 4 + k] = row[x * bpp + k];
      out[(y * width + x) * 4 + 3] = bpp === 4 ? row[x * bpp + 3] : 255;
    }
    [prev, row] = [row, prev];
  }
  return { width, height, pixels: out };
}

// A picture, not a blank or a flat fill: many colours, real contrast, and no one colour over
// most of it.
function pictureStats(png) {
  const { width, height, pixels } = decodePng(png);
  const counts = new Map();
  let sum = 0, sum2 = 0;
  const n = width * height;
  for (let i = 0; i < n; ++i) {
    const r = pixels[i * 4], g = pixels[i * 4 + 1], b = pixels[i * 4 + 2];
    const key = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    counts.set(key, (counts.get(key) || 0) + 1);
    const l = 0.299 * r + 0.587 * g + 0.114 * b;
    sum += l; sum2 += l * l;
  }
  const mean = sum / n;
  return { width, height, colours: counts.size, spread: Math.sqrt(Math.max(sum2 / n - mean * mean, 0)),
           commonest: Math.max(...counts.values()) / n };
}

function isPicture(s) { return s.colours >= 200 && s.spread >= 12 && s.commonest < 0.95; }

// --- the game through the page -----------------------------------------------------------------

async function waitUntil(what, fn, ms = PATIENCE) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
}

async function open(browser, server, viewport, query = '', setup = null) {
  const page = await browser.newPage();
  await page.emulatePhone(viewport.width, viewport.height, viewport.scale);
  if (setup) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: setup });
  const started = Date.now();
  await page.navigate(`http://127.0.0.1:${server.port}/index.html${query}`);
  await firstFrame(page);
  page.startMs = Date.now() - started;
  return page;
}

// Whether the sound device was open when the first frame arrived (it must not be: making the
// clips and opening the device wait until after it).
const AUDIO_AT_FIRST_FRAME = `window.laserwing.ready.then(() => typeof AL !== 'undefined' && !!AL.currentCtx)`;

async function firstFrame(page) {
  await page.eval(`Promise.race([window.laserwing.ready, new Promise((_, no) => setTimeout(() => no(new Error('no first frame')), ${PATIENCE}))])`);
}

async function clearStorage(page, server) {
  await page.send('Storage.clearDataForOrigin', { origin: `http://127.0.0.1:${server.port}`, storageTypes: 'local_storage' });
}

async function reload(page) {
  await page.reload();
  await firstFrame(page);
}

async function command(page, obj) {
  const a = await page.command(obj);
  if (!a.ok) throw new Error(`${JSON.stringify(obj)}: ${a.error}`);
  return a;
}

const sceneName = async (page) => (await command(page, { cmd: 'scene' })).scene;
const prefInt = async (page, key) => (await command(page, { cmd: 'prefs', op: 'get_int', key })).value;
const prefFloat = async (page, key) => (await command(page, { cmd: 'prefs', op: 'get_float', key })).value;
const field = async (page, p, component, f) => (await command(page, { cmd: 'get', path: p, component, field: f })).value;

// A press through the driver, once the button can be reached (panels slide in first).
async function press(page, handler, arg) {
  if (process.env.LW_TRACE) console.log(`  ${((Date.now() - traceStart) / 1000).toFixed(1)} s: press ${handler}(${arg === undefined ? '' : arg})`);
  const cmd = arg === undefined ? { cmd: 'press', handler } : { cmd: 'press', handler, arg };
  let last = null;
  try {
    await waitUntil(`a press of ${handler}(${arg === undefined ? '' : arg})`, async () => {
      last = await page.command(cmd);
      if (last.ok && last.pressed) return true;
      await command(page, { cmd: 'step', frames: 10 });
      return false;
    });
  } catch (e) {
    throw new Error(`${e.message}: ${last && (last.error || last.reason)}`);
  }
}

async function waitScene(page, name) {
  await waitUntil(`the scene ${name}`, async () => (await sceneName(page)) === name);
}

// The rectangle (CSS pixels) of what a finger can reach at `objectPath`, once it can be reached
// and has stopped moving (panels slide in).
async function reachable(page, objectPath) {
  let before = null;
  return waitUntil(`${objectPath} within reach`, async () => {
    const hit = (await page.eval('window.laserwing.hits()')).find((h) => h.path === objectPath);
    if (!hit) { before = null; return null; }
    const same = before && hit.rect.every((v, i) => Math.abs(v - before.rect[i]) < 0.5);
    before = hit;
    return same ? hit : null;
  });
}

function centre(hit) { return { x: hit.rect[0] + hit.rect[2] / 2, y: hit.rect[1] + hit.rect[3] / 2 }; }

async function tapAt(page, objectPath) {
  const c = centre(await reachable(page, objectPath));
  await page.tap(c.x, c.y);
}

// The reachable button bound to handler(arg), found by its click bindings.
async function buttonFor(page, handler, arg) {
  for (const h of await page.eval('window.laserwing.hits()')) {
    if (h.kind === 'button' && (h.bindings || []).some((b) => b.handler === handler && (arg === undefined || b.arg === arg))) return h.path;
  }
  return null;
}

async function tapBound(page, handler, arg) {
  if (process.env.LW_TRACE) console.log(`  ${((Date.now() - traceStart) / 1000).toFixed(1)} s: tap ${handler}(${arg === undefined ? '' : arg})`);
  const p = await waitUntil(`a button bound to ${handler}(${arg === undefined ? '' : arg})`, () => buttonFor(page, handler, arg));
  await tapAt(page, p);
  return p;
}

// From the main menu by taps: play, the mode, its level list, the level, play.
async function tapIntoLevel(page, level) {
  await waitScene(page, 'Main_Menu');
  await tapBound(page, 'AlllButtonHandler', 'play');
  await tapBound(page, 'ModeSelection', 1);
  await tapBound(page, 'GoToLevelSelection');
  await tapBound(page, 'stagelocker', level);
  await tapBound(page, 'LoadGamePlay');
  await waitScene(page, 'environment');
}

async function dismissBriefing(page) {
  await tapBound(page, 'ObjectivePanelFunction');
  await waitUntil('the briefing to close', async () => !(await command(page, { cmd: 'object', path: 'Canvas/ObjectivePanel' })).active);
}

async function heroPath(page) {
  const list = (await command(page, { cmd: 'objects', component: 'HeroController' })).objects;
  return list[0].path;
}

async function position(page, p) { return (await command(page, { cmd: 'object', path: p })).position; }

// The on-screen control `name` ("Fly", "Lazer") or the stick, where a finger can reach it.
async function controlRect(page, name) {
  for (const h of await page.eval('window.laserwing.hits()')) {
    if (h.kind !== 'control') continue;
    if (name === 'stick' ? h.control_kind === 'stick' : h.control === name && h.control_kind === 'button') return h;
  }
  return null;
}

async function screenshot(page, name) {
  const png = await page.screenshot();
  const stats = pictureStats(png);
  if (shotsDir) {
    fs.mkdirSync(shotsDir, { recursive: true });
    fs.writeFileSync(path.join(shotsDir, `web-${name}.png`), png);
  }
  if (!isPicture(stats)) throw new Error(`${name} is not a picture: ${JSON.stringify(stats)}`);
  return stats;
}

function pageErrors(page) {
  return [...page.exceptions.map((e) => 'exception: ' + e),
          ...page.console.filter((m) => m.type === 'error' || m.type === 'assert' || m.type === 'browser-error').map((m) => m.type + ': ' + m.text)];
}

function noErrors(page) {
  const e = pageErrors(page);
  if (e.length) throw new Error('the page reported: ' + e.slice(0, 5).join(' | '));
}

// --- the checks ----------------------------------------------------------------------------------

const checks = [];
function check(name, fn) { checks.push({ name, fn }); }

check('the first frame arrives with no error, on a canvas of its CSS size times the capped pixel ratio', async (ctx) => {
  const page = await open(ctx.browser, ctx.server, LANDSCAPE, '?memory=1');
  ctx.landscape = page;
  ctx.audioAtFirstFrame = await page.eval(AUDIO_AT_FIRST_FRAME);
  const size = await page.eval('[canvas.width, canvas.height, canvas.clientWidth, canvas.clientHeight, devicePixelRatio]');
  if (size[4] !== 3 || size[0] !== size[2] * 2 || size[1] !== size[3] * 2) throw new Error('canvas ' + size);
  if (size[2] !== LANDSCAPE.width || size[3] !== LANDSCAPE.height) throw new Error('the canvas does not fill the page: ' + size);
  const scroll = await page.eval('[document.scrollingElement.scrollHeight, innerHeight]');
  if (scroll[0] > scroll[1]) throw new Error('the page scrolls: ' + scroll);
  // The clips are made after the first frame, and only then does the sound device open.
  if (ctx.audioAtFirstFrame) throw new Error('the sound device was open before the first frame');
  await waitUntil('the sound device to open', () => page.eval('typeof AL !== "undefined" && !!AL.currentCtx'));
  noErrors(page);
});

check('the splash card comes first, then the main menu', async (ctx) => {
  const page = ctx.landscape;
  const first = await sceneName(page);
  if (first !== 'Splash') throw new Error('the first scene is ' + first);
  await waitScene(page, 'Main_Menu');
  await sleep(500);
  ctx.shots.push(await screenshot(page, 'menu-landscape'));
  noErrors(page);
});

// Pictures of a level: the game is taken there by the driver's presses (the taps are checked on
// their own below), on a 3x screen. Level 0 is a ring course, level 3 a hunt.
async function levelPicture(ctx, page, level, name) {
  await waitScene(page, 'Main_Menu');
  await command(page, { cmd: 'prefs', op: 'set_int', key: 'LevelModeNumberOne', value: 3 });
  for (const [handler, arg] of [['AlllButtonHandler', 'play'], ['ModeSelection', 1], ['GoToLevelSelection'], ['stagelocker', level],
                                ['LoadGamePlay']]) {
    await press(page, handler, arg);
  }
  await waitScene(page, 'environment');
  await press(page, 'ObjectivePanelFunction');
  await command(page, { cmd: 'step', frames: 60 });
  await sleep(300);
  ctx.shots.push(await screenshot(page, name));
  noErrors(page);
  await reload(page);
}

check('landscape: a ring course and a hunt are pictures', async (ctx) => {
  await levelPicture(ctx, ctx.landscape, 0, 'ring-landscape');
  await levelPicture(ctx, ctx.landscape, 3, 'hunt-landscape');
  noErrors(ctx.landscape);
  await ctx.landscape.close();
});

check('portrait: the menu, a ring course and a hunt are pictures', async (ctx) => {
  const page = await open(ctx.browser, ctx.server, PORTRAIT, '?memory=1');
  await waitScene(page, 'Main_Menu');
  await sleep(500);
  ctx.shots.push(await screenshot(page, 'menu-portrait'));
  await levelPicture(ctx, page, 0, 'ring-portrait');
  await levelPicture(ctx, page, 3, 'hunt-portrait');
  noErrors(page);
  await page.close();
});

check('taps alone walk through the mode, the level list and level 0', async (ctx) => {
  const page = await open(ctx.browser, ctx.server, PLAY);
  ctx.play = page;
  await clearStorage(page, ctx.server);
  await reload(page);
  // A finger the browser takes back (a system gesture, a call) lets go without a tap.
  await waitScene(page, 'Main_Menu');
  const play = await waitUntil('the play button', () => buttonFor(page, 'AlllButtonHandler', 'play'));
  const p = centre(await reachable(page, play));
  await page.touch('touchStart', [{ id: 5, x: p.x, y: p.y }]);
  await sleep(60);
  await page.touch('touchCancel', []);
  await sleep(500);
  if (await buttonFor(page, 'ModeSelection', 1)) throw new Error('a cancelled touch pressed the play button');
  await tapIntoLevel(page, 0);
  if ((await prefInt(page, 'CurrentLevel')) !== 0) throw new Error('CurrentLevel is not 0');
  if ((await prefInt(page, 'Mode')) !== 1) throw new Error('Mode is not 1');
  await dismissBriefing(page);
  // The session's replay, for a bug report: it starts where the visit did, and the taps are in it
  // as the presses they made.
  const replay = (await page.eval('window.laserwing.lastReplay()')).trim().split('\n').map((l) => JSON.parse(l));
  if (replay[0].replay !== 1 || replay[0].scene !== 'Splash') throw new Error('the replay starts with ' + JSON.stringify(replay[0]));
  const pressed = replay.flatMap((l) => (l.a || []).filter((a) => a.k === 'press').map((a) => a.path));
  if (!pressed.includes(play)) throw new Error('the replay holds no press of ' + play + ', only: ' + pressed.join(', '));
  noErrors(page);
});

// The level list opens levels 0 and 1 on its first showing; each level completed at the edge
// of what is open opens the next. The autopilot plays through the player's own actions.
check('completing levels 0 and 1 unlocks level 2, and that survives a reload', async (ctx) => {
  const page = ctx.play;
  await reload(page);
  const open1 = await prefInt(page, 'LevelModeNumberOne');
  if (open1 !== 1) throw new Error('after one visit of the level list ' + open1 + ' is open, not 1');
  const report = await page.eval('window.laserwing.autoplay(0, 1)');
  if (!/level 0 \(course\): completed[^]*level 1 \(course\): completed/.test(report)) throw new Error('the autopilot says: ' + report.trim());
  if ((await prefInt(page, 'LevelModeNumberOne')) !== 2) throw new Error('level 2 not unlocked');
  await reload(page);
  if ((await prefInt(page, 'LevelModeNumberOne')) !== 2) throw new Error('the unlock was lost on reload');
  await waitScene(page, 'Main_Menu');
  await tapBound(page, 'AlllButtonHandler', 'play');
  await tapBound(page, 'ModeSelection', 1);
  await tapBound(page, 'GoToLevelSelection');
  const level2 = await waitUntil('the button of level 2', () => buttonFor(page, 'stagelocker', 2));
  if (!(await field(page, level2, 'Button', 'interactable'))) throw new Error('level 2 is still locked in the list');
  const level3 = await buttonFor(page, 'stagelocker', 3);
  if (level3 && (await field(page, level3, 'Button', 'interactable'))) throw new Error('level 3 opened too');
  noErrors(page);
  await page.close();
});

// A course's best run is kept in the page's storage, under a prefix of its own (the preferences
// store owns every item under "laserwing/"), and flies beside the next attempt as a ghost.
check('a ring course\'s best run is kept in localStorage and flies beside the next attempt', async (ctx) => {
  for (const [viewport, name] of [[LANDSCAPE, 'ghost-landscape'], [PORTRAIT, 'ghost-portrait']]) {
    const page = await open(ctx.browser, ctx.server, viewport);
    await clearStorage(page, ctx.server);
    await reload(page);
    const report = await page.eval('window.laserwing.autoplay(0, 0)');
    if (!/level 0 \(course\): completed/.test(report)) throw new Error('the autopilot says: ' + report.trim());
    const item = await waitUntil('the kept run in localStorage', () => page.eval('localStorage.getItem("laserwing.blobs/ghost_1_0")'));
    if (!/^[A-Za-z0-9+/]+=*$/.test(item) || !(await page.eval(`atob(${JSON.stringify(item)}).startsWith("LWGH")`))) {
      throw new Error('the kept run is not a ghost in base64: ' + item.slice(0, 40));
    }
    if (!((await prefFloat(page, 'BestTime_1_0')) > 0)) throw new Error('no best time beside the ghost');
    await reload(page);
    if (pageErrors(page).length || page.console.some((m) => /malformed|ghost:/.test(m.text))) {
      throw new Error('the reload reported: ' + page.console.map((m) => m.text).join(' | '));
    }
    await waitScene(page, 'Main_Menu');
    for (const [handler, arg] of [['AlllButtonHandler', 'play'], ['ModeSelection', 1], ['GoToLevelSelection'], ['stagelocker', 0],
                                  ['LoadGamePlay']]) {
      await press(page, handler, arg);
    }
    await waitScene(page, 'environment');
    await press(page, 'ObjectivePanelFunction');
    await command(page, { cmd: 'step', frames: 150 });
    await sleep(300);
    ctx.shots.push(await screenshot(page, name));
    noErrors(page);
    await page.close();
  }
});

// The screen wake lock, watched: each request and release the page makes.
const WAKE_LOCK_SPY = `(() => {
  window.lwWakeLocks = [];
  const sentinel = () => {
    const s = new EventTarget();
    s.released = false;
    s.release = () => { if (!s.released) { s.released = true; window.lwWakeLocks.push('release'); s.dispatchEvent(new Event('release')); } return Promise.resolve(); };
    return s;
  };
  Object.defineProperty(navigator, 'wakeLock', { configurable: true,
    value: { request(type) { window.lwWakeLocks.push('request ' + type); return Promise.resolve(sentinel()); } } });
})();`;
const wakeLocks = (page) => page.eval('window.lwWakeLocks.join()');

// The page as a phone shows it when the player switches away (hidden) or back.
const setHidden = (page, hidden) => page.eval(`(() => {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => ${hidden} });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => '${hidden ? 'hidden' : 'visible'}' });
  document.dispatchEvent(new Event('visibilitychange'));
})()`);

check('a finger on the stick moves the hero while a second finger holds the flight control (level 2)', async (ctx) => {
  const page = await open(ctx.browser, ctx.server, PLAY, '?memory=1', WAKE_LOCK_SPY);
  await command(page, { cmd: 'prefs', op: 'set_int', key: 'LevelModeNumberOne', value: 3 });
  await waitScene(page, 'Main_Menu');
  await sleep(300);
  if ((await wakeLocks(page)) !== '') throw new Error('the screen was kept on in the menu: ' + (await wakeLocks(page)));
  await tapIntoLevel(page, 2);
  await dismissBriefing(page);
  await waitUntil('a wake lock while playing', async () => (await wakeLocks(page)) === 'request screen');
  const hero = await heroPath(page);
  const stick = await waitUntil('the stick', () => controlRect(page, 'stick'));
  const fly = await waitUntil('the flight control', () => controlRect(page, 'Fly'));
  const start = await position(page, hero);
  const s = centre(stick), f = centre(fly);
  await page.touch('touchStart', [{ id: 11, x: s.x, y: s.y }]);
  await page.touch('touchStart', [{ id: 11, x: s.x, y: s.y }, { id: 12, x: f.x, y: f.y }]);
  for (let i = 1; i <= 5; ++i) {
    await page.touch('touchMove', [{ id: 11, x: s.x, y: s.y - (stick.rect[3] * 0.45 * i) / 5 }, { id: 12, x: f.x, y: f.y }]);
    await sleep(50);
  }
  const flying = await waitUntil('the hero to take off', async () => (await field(page, hero, 'HeroController', 'flying')) || null, 15000);
  await sleep(1500);
  const end = await position(page, hero);
  await page.touch('touchEnd', []);
  const moved = Math.hypot(end[0] - start[0], end[2] - start[2]);
  const rose = end[1] - start[1];
  if (!flying || moved < 2 || rose < 1) throw new Error(`the hero went ${moved.toFixed(2)} m along and ${rose.toFixed(2)} m up`);

  // Switching away pauses the mission through the pause button, and the screen may sleep.
  await setHidden(page, true);
  if ((await command(page, { cmd: 'time' })).time_scale !== 0) throw new Error('hiding the page did not pause the mission');
  if (!(await command(page, { cmd: 'object', path: 'Canvas/PausePanel' })).active) throw new Error('no pause panel');
  await waitUntil('the wake lock to go', async () => (await wakeLocks(page)) === 'request screen,release');
  await setHidden(page, false);
  await sleep(300);
  if ((await command(page, { cmd: 'time' })).time_scale !== 0) throw new Error('coming back resumed without the player');
  noErrors(page);
  await page.close();
});

// A finger holds the fire control; the driver keeps the hero's view on the first car (a test's
// aim, standing in for the player's look drag).
check('holding the laser drains an enemy (level 3)', async (ctx) => {
  const page = await open(ctx.browser, ctx.server, PLAY, '?memory=1');
  await command(page, { cmd: 'prefs', op: 'set_int', key: 'LevelModeNumberOne', value: 3 });
  await tapIntoLevel(page, 3);
  await dismissBriefing(page);
  const hero = await heroPath(page);
  const camera = (await command(page, { cmd: 'objects', component: 'RaycastDetectScript' })).objects[0].path;
  const car = (await command(page, { cmd: 'objects', component: 'EnemyPowerScript' })).objects.find((o) => o.active).path;
  const bar = await field(page, car, 'EnemyPowerScript', 'EnemyPower');
  const health = async () => {
    const a = await page.command({ cmd: 'get', path: bar, component: 'Image', field: 'fill_amount' });
    return a.ok ? a.value : 0;  // destroyed: drained to the end
  };
  const before = await health();
  const lazer = await waitUntil('the fire control', () => controlRect(page, 'Lazer'));
  const c = centre(lazer);
  await page.touch('touchStart', [{ id: 21, x: c.x, y: c.y }]);
  try {
    await waitUntil('the car to lose health', async () => {
      const target = await page.command({ cmd: 'object', path: car });
      if (target.ok) {
        const [tx, ty, tz] = target.position, [cx, cy, cz] = await position(page, camera);
        const deg = 180 / Math.PI;
        await command(page, { cmd: 'set', path: hero, component: 'HeroController', field: 'yaw', value: Math.atan2(tx - cx, tz - cz) * deg });
        await command(page, { cmd: 'set', path: hero, component: 'HeroController', field: 'pitch',
                              value: Math.atan2(ty + 0.6 - cy, Math.hypot(tx - cx, tz - cz)) * deg });
      }
      return (await health()) < before - 0.05;
    }, 30000);
    if (!(await field(page, hero, 'HeroController', 'yaw') !== undefined)) throw new Error('no hero');
    const firing = await field(page, (await command(page, { cmd: 'objects', component: 'LaserScript' })).objects[0].path, 'LaserScript', 'LazerFlage');
    if (!firing) throw new Error('the laser is off under the finger');
  } finally {
    await page.touch('touchEnd', []);
  }
  noErrors(page);
  await page.close();
});

// A pad in the browser's standard layout, whose buttons the check presses.
const GAMEPAD = `(() => {
  const pad = { id: 'Laserwing test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                axes: [0, 0, 0, 0], buttons: [] };
  for (let i = 0; i < 17; ++i) pad.buttons.push({ pressed: false, touched: false, value: 0 });
  window.lwPad = pad;
  navigator.getGamepads = () => [pad];
})();`;

async function padButton(page, index, down) {
  await page.eval(`(() => { lwPad.buttons[${index}] = { pressed: ${down}, touched: ${down}, value: ${down ? 1 : 0} }; ++lwPad.timestamp; })()`);
  await sleep(150);
}

check('a gamepad walks the menu and F11 asks for full screen', async (ctx) => {
  const page = await open(ctx.browser, ctx.server, PLAY, '?memory=1', GAMEPAD);
  await waitScene(page, 'Main_Menu');
  await reachable(page, await waitUntil('the play button', () => buttonFor(page, 'AlllButtonHandler', 'play')));
  // The first A shows the highlight on the first button (play), the second presses it.
  for (let i = 0; i < 2; ++i) {
    await padButton(page, 0, true);
    await padButton(page, 0, false);
  }
  await waitUntil('the mode list after the pad\'s A', () => buttonFor(page, 'ModeSelection', 1), 15000);
  // B goes back, as the panel's BACK button does.
  await padButton(page, 1, true);
  await padButton(page, 1, false);
  await waitUntil('the main menu after the pad\'s B', async () => !(await buttonFor(page, 'ModeSelection', 1)), 15000);

  // A key press is a user's gesture, the only time a browser grants full screen.
  const key = async (type) => page.send('Input.dispatchKeyEvent', { type, key: 'F11', code: 'F11', windowsVirtualKeyCode: 122 });
  await key('keyDown');
  await key('keyUp');
  await waitUntil('full screen', () => page.eval('!!document.fullscreenElement'), 10000);
  await key('keyDown');
  await key('keyUp');
  await waitUntil('the end of full screen', () => page.eval('!document.fullscreenElement'), 10000);
  noErrors(page);
  await page.close();
});

check('volumes moved on the settings panel survive a reload', async (ctx) => {
  const page = await open(ctx.browser, ctx.server, PLAY);
  await waitScene(page, 'Main_Menu');
  await tapBound(page, 'AlllButtonHandler', 'settings');
  const found = await waitUntil('the volume sliders', async () => {
    const s = (await page.eval('window.laserwing.hits()')).filter((h) => h.kind === 'slider');
    return s.length >= 2 ? s : null;
  });
  // Where they rest once the panel has slid in.
  const sliders = [await reachable(page, found[0].path), await reachable(page, found[1].path)];
  const before = [];
  for (const sl of sliders) before.push(await field(page, sl.path, 'Slider', 'value'));
  const wanted = before.map((v) => (v > 0.5 ? 0.2 : 0.8));
  for (let i = 0; i < 2; ++i) {
    const r = sliders[i].rect, y = r[1] + r[3] / 2;
    await page.touch('touchStart', [{ id: 31, x: r[0] + r[2] / 2, y }]);
    await page.touch('touchMove', [{ id: 31, x: r[0] + r[2] * wanted[i], y }]);
    await sleep(100);
    await page.touch('touchEnd', []);
  }
  const values = [];
  for (const sl of sliders) values.push(await field(page, sl.path, 'Slider', 'value'));
  for (let i = 0; i < 2; ++i) {
    if (Math.abs(values[i] - before[i]) < 0.1 || Math.abs(values[i] - wanted[i]) > 0.1) {
      throw new Error(`dragging ${sliders[i].path} to ${wanted[i]} left it at ${values[i]} (from ${before[i]})`);
    }
  }
  await reload(page);
  await waitScene(page, 'Main_Menu');
  await sleep(300);
  for (let i = 0; i < 2; ++i) {
    const v = await field(page, sliders[i].path, 'Slider', 'value');
    if (Math.abs(v - values[i]) > 1e-6) throw new Error(`${sliders[i].path} came back as ${v}, not ${values[i]}`);
  }
  noErrors(page);
  await page.close();
});

// Storage the browser will not give (privacy settings) and storage that is full.
const BROKEN = `Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('The operation is insecure.', 'SecurityError'); } });`;
const FULL = `(() => {
  if (localStorage.getItem('filler-done')) return;
  // What earlier checks stored stays in the profile: start empty, so the game's values are
  // new to the storage and must be written.
  localStorage.clear();
  for (let size = 1 << 20, i = 0; size >= 1; ) {
    try { localStorage.setItem('filler' + i++, 'x'.repeat(size)); } catch (e) { size >>= 2; }
  }
  try { localStorage.setItem('filler-done', '1'); } catch (e) {}
})();`;
for (const [name, setup] of [['broken', BROKEN], ['full', FULL]]) {
  check(`a ${name} localStorage gives one message and the game plays on`, async (ctx) => {
    const page = await open(ctx.browser, ctx.server, PLAY, '', setup);
    await waitScene(page, 'Main_Menu');
    await tapBound(page, 'AlllButtonHandler', 'play');
    // Mode 2: a value the storage does not hold yet, so it must be written.
    await tapBound(page, 'ModeSelection', 2);
    await tapBound(page, 'GoToLevelSelection');
    await waitUntil('the level list', () => buttonFor(page, 'stagelocker', 0));
    if ((await prefInt(page, 'Mode')) !== 2) throw new Error('the game did not keep playing in memory');
    const said = page.console.filter((m) => /browser's storage/.test(m.text));
    if (said.length !== 1) throw new Error(`${said.length} messages about the storage: ${said.map((m) => m.text).join(' | ')}`);
    if (page.exceptions.length) throw new Error('exception: ' + page.exceptions[0]);
    await page.close();
  });
}

// The store contract (and the store's own tests but the one that needs the stand-in's quota
// switch) against the real localStorage, on an origin of its own so the game's values are not
// touched.
check('the preferences store keeps its contract on the browser\'s real localStorage', async (ctx) => {
  if (!contractJs) throw new Error('give the web build\'s prefs_test.js with --contract');
  const page = await ctx.browser.newPage();
  const filter = '--gtest_filter=-LocalStoragePrefs.a_full_storage_keeps_earlier_writes_and_later_ones_live_in_memory';
  await page.navigate(`http://localhost:${ctx.server.port}/contract/index.html#${encodeURIComponent(filter)}`);
  const code = await page.eval(`Promise.race([window.contract.done, new Promise((_, no) => setTimeout(() => no(new Error('no end')), ${PATIENCE}))])`);
  const lines = await page.eval('window.contract.lines');
  const passed = lines.find((l) => /^\[  PASSED  \] \d+ tests?/.test(l));
  const contract = lines.filter((l) => /^\[       OK \] Backends\/BackendTest\..*\/LocalStorage/.test(l)).length;
  if (code !== 0 || !passed || contract === 0) {
    throw new Error(`exit ${code}, ${contract} contract tests on localStorage passed:\n` +
                    lines.filter((l) => /FAILED|Failure|error|aborted/i.test(l)).slice(0, 20).join('\n'));
  }
  if (page.exceptions.length) throw new Error('exception: ' + page.exceptions[0]);
  await page.close();
});

// After one visit the service worker holds every file of the build, and the page starts from it
// with no connection at all.
check('after one visit the game starts with no connection', async (ctx) => {
  const page = await open(ctx.browser, ctx.server, PLAY, '?memory=1');
  const files = await waitUntil('the offline copy', () => page.eval(`navigator.serviceWorker.ready
    .then((r) => r.active && r.active.state === 'activated' && navigator.serviceWorker.controller ? caches.keys() : [])
    .then((names) => Promise.all(names.filter((n) => n.startsWith('laserwing-')).map((n) => caches.open(n).then((c) => c.keys()))))
    .then((lists) => lists.flat().map((r) => new URL(r.url).pathname))
    .then((paths) => ['/index.html', '/index.js', '/index.wasm', '/index.data'].every((f) => paths.includes(f)) ? paths.length : 0)`));
  ctx.server.state.offline = true;
  try {
    page.exceptions.length = 0;
    await reload(page);
    await waitScene(page, 'Splash');
    if (page.exceptions.length) throw new Error('exception: ' + page.exceptions[0]);
  } finally {
    ctx.server.state.offline = false;
  }
  if (files < 4) throw new Error('the offline copy holds ' + files + ' files');
  await page.close();
});

// --- running them --------------------------------------------------------------------------------

(async () => {
  const server = await serve(site);
  let browser;
  let passed = 0, failed = 0;
  try {
    browser = await Browser.launch({ executable: chromium });
    const ctx = { browser, server, shots: [] };
    for (const c of checks) {
      if (only && !only.split(',').some((o) => c.name.includes(o))) continue;
      const t0 = Date.now();
      try {
        await c.fn(ctx);
        ++passed;
        console.log(`ok - ${c.name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
      } catch (e) {
        ++failed;
        console.log(`not ok - ${c.name}: ${e.message}`);
      }
    }
  } catch (e) {
    ++failed;
    console.log('not ok - the browser: ' + e.message);
    if (browser) console.log(browser.stderr.split('\n').slice(-10).join('\n'));
  } finally {
    if (browser) await browser.close();
    server.server.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
