// The page's figures in headless Chromium on this machine, served on
// 127.0.0.1: load to the drawn level select (the page's
// 'ballpit-level-select' mark, fresh profile each time), the gaps between
// frames in play, and the main thread's work per frame (DevTools' TaskDuration
// over the frames counted) in play and with nothing moving; screenshots of the
// level select, play and result screens at three sizes.
//   usage: node bench/web_page.js PAGE_DIR [SCREENSHOT_DIR]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve, launch, waitFor} = require('../tests/web/browser');

const pageDir = process.argv[2];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const p95 = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length * 0.95)];
const median = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];

/// Frames counted by requestAnimationFrame and the main thread's busy time over `ms`.
async function frames(page, cdp, ms) {
  await page.evaluate(() => {
    window.benchGaps = [];
    let last = 0;
    const tick = (t) => {
      if (last) window.benchGaps.push(t - last);
      last = t;
      if (window.benchGaps.length < 100000) window.benchRaf = requestAnimationFrame(tick);
    };
    window.benchRaf = requestAnimationFrame(tick);
  });
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const t0 = await task();
  await sleep(ms);
  const t1 = await task();
  const gaps = await page.evaluate(() => { cancelAnimationFrame(window.benchRaf); return window.benchGaps; });
  return {gaps, workMs: ((t1 - t0) * 1000) / Math.max(1, gaps.length)};
}

(async () => {
  const server = await serve(pageDir);
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ballpit-web-bench-'));
    const browser = await launch(profile);
    const page = await browser.newPage();
    await page.setViewport({width: 390, height: 844, hasTouch: true, isMobile: true});
    await page.goto(server.url);
    await page.waitForFunction(() => performance.getEntriesByName('ballpit-level-select').length > 0, {timeout: 20000});
    loads.push(await page.evaluate(() => performance.getEntriesByName('ballpit-level-select')[0].startTime));
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  const rows = [];
  for (const [w, h] of [[390, 844], [1920, 1080]]) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ballpit-web-bench-'));
    const browser = await launch(profile);
    const page = await browser.newPage();
    await page.setViewport({width: w, height: h});
    const cdp = await page.target().createCDPSession();
    await cdp.send('Performance.enable');
    await page.goto(server.url);
    await waitFor(page, 'the level select', (s) => s.game_state === 'LevelSelect');
    await sleep(2000);  // the sprites painted, nothing moving
    const idle = await frames(page, cdp, 3000);
    await page.keyboard.press('Enter');
    await waitFor(page, 'the pop-up', (s) => s.popup === 'StartGame');
    await page.keyboard.press('Enter');
    await waitFor(page, 'play', (s) => s.game_state === 'InGame' && s.player_ball);
    // Play: a ball dropped every 0.7 s, so the pile keeps moving.
    const dropping = setInterval(() => page.keyboard.press('Enter').catch(() => {}), 700);
    const play = await frames(page, cdp, 5000);
    clearInterval(dropping);
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
    rows.push({size: `${w}x${h}`, play, idle});
  }
  await server.close();
  console.log(`load to the drawn level select, median of 5 (fresh profile): ${median(loads).toFixed(0)} ms ` +
              `(all: ${loads.map((v) => v.toFixed(0)).join(', ')})`);
  for (const {size, play, idle} of rows) {
    console.log(`${size} play: ${play.gaps.length} frames in 5 s, gap p95 ${p95(play.gaps).toFixed(1)} ms, ` +
                `main-thread work ${play.workMs.toFixed(2)} ms a frame`);
    console.log(`${size} nothing moving: ${idle.gaps.length} frames in 3 s, gap p95 ${p95(idle.gaps).toFixed(1)} ms, ` +
                `main-thread work ${idle.workMs.toFixed(2)} ms a frame`);
  }
})();
