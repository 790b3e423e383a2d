#!/usr/bin/env node
'use strict';
// The browser build's figures, in headless Chromium on a local server:
//   download  the gzip size of everything the page loads (each file, and in all)
//   start     navigation to the first frame, median of several fresh visits
//   frame     the game's own work per frame (a step and building the draw lists) on the mission's
//             largest level, in the page and natively (lw_frame_work) in the same run, and their ratio
//   fps       frames the page shows per second there (software rendering: reported, not a target)
// usage: web_bench.js SITE_DIR [LW_FRAME_WORK_BINARY]
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const { Browser, sleep } = require('../tests/web/cdp.js');

const site = process.argv[2];
const native = process.argv[3];
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error('usage: web_bench.js SITE_DIR [LW_FRAME_WORK_BINARY]');
  process.exit(2);
}
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };

const served = new Map();
const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname.replace(/^\/+/, '') || 'index.html';
  const file = path.resolve(site, name);
  if (!file.startsWith(path.resolve(site) + path.sep) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  const body = fs.readFileSync(file);
  if (!served.has(name)) served.set(name, { bytes: body.length, gzip: zlib.gzipSync(body, { level: 9 }).length });
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
  res.end(body);
});

const kb = (n) => (n / 1024).toFixed(1) + ' KB';
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

(async () => {
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}/index.html`;
  const browser = await Browser.launch();
  try {
    const starts = [];
    for (let i = 0; i < 5; ++i) {
      const page = await browser.newPage();
      await page.send('Network.enable');
      await page.send('Network.setCacheDisabled', { cacheDisabled: true });
      await page.send('Network.setBypassServiceWorker', { bypass: true });
      await page.emulatePhone(844, 390, 3);
      await page.navigate(base + '?memory=1');
      await page.eval('window.laserwing.ready');
      starts.push(await page.eval('window.laserwing.firstFrameAt'));
      if (i === 0) await sleep(2000);  // the service worker fetches its copy
      await page.close();
    }
    let total = 0;
    console.log('download (gzip -9 of each file the page loads):');
    for (const [name, s] of [...served.entries()].sort()) {
      total += s.gzip;
      console.log(`  ${name.padEnd(24)} ${kb(s.bytes).padStart(10)} raw ${kb(s.gzip).padStart(10)} gzip`);
    }
    console.log(`  in all: ${kb(total)} gzip (target 1024 KB)`);
    console.log(`start: navigation to first frame ${median(starts).toFixed(0)} ms median of ${starts.length} ` +
                `(${starts.map((s) => s.toFixed(0)).join(', ')}) (target < 1000 ms)`);

    const page = await browser.newPage();
    await page.emulatePhone(844, 390, 1);
    await page.navigate(base + '?memory=1&driver=1');
    await page.eval('window.laserwing.ready');
    const web = await page.eval('window.laserwing.frameWork(-1, 600)');
    console.log(`frame in the page: level ${web.level}, ${web.instances} instances: step ${web.step_ms.toFixed(3)} ms + ` +
                `draw lists ${web.build_ms.toFixed(3)} ms (medians ${web.step_median_ms.toFixed(3)} + ${web.build_median_ms.toFixed(3)})`);
    if (native && fs.existsSync(native)) {
      const n = JSON.parse(execFileSync(native, ['600', '844x390']).toString());
      console.log(`frame natively:    level ${n.level}, ${n.instances} instances: step ${n.step_ms.toFixed(3)} ms + ` +
                  `draw lists ${n.build_ms.toFixed(3)} ms (medians ${n.step_median_ms.toFixed(3)} + ${n.build_median_ms.toFixed(3)})`);
      // The fastest of five runs timed whole on each side: the browser's clock is too coarse for
      // single frames, and a busy machine slows some runs more than others.
      console.log(`frame, fastest run: page ${web.frame_best_ms.toFixed(3)} ms, native ${n.frame_best_ms.toFixed(3)} ms`);
      const ratio = web.frame_best_ms / n.frame_best_ms;
      console.log(`frame ratio page/native: ${ratio.toFixed(2)}x (target <= 2x)`);
    }
    await page.close();

    // Frame rate on that level as a player sees it (no driver): software rendering, reported only.
    const play = await browser.newPage();
    await play.emulatePhone(844, 390, 3);
    await play.navigate(base + '?memory=1');
    await play.eval('window.laserwing.ready');
    await play.eval(`window.laserwing.frameWork(${web.level}, 1)`);
    const f0 = (await play.command({ cmd: 'scene' })).frame, t0 = Date.now();
    await sleep(3000);
    const f1 = (await play.command({ cmd: 'scene' })).frame;
    console.log(`frame rate in headless Chromium on level ${web.level} at 844x390 x2: ${((f1 - f0) / ((Date.now() - t0) / 1000)).toFixed(1)} fps`);
    await play.close();
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
