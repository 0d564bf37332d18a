// The page in a real browser: Debian's Chromium, headless, driven from node
// over the DevTools protocol (puppeteer-core, which downloads no browser),
// the build served on 127.0.0.1 only. The game's state is read through the
// page's ballpit_state (the JSON of a headless run's --dump-state), the
// screen through the canvas's pixels.
//   usage: node page_test.js PAGE_DIR [SCREENSHOT_DIR]
// BALLPIT_NATIVE: the native program the page's bot run is compared with
// (build/ballpit by default).
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {serve, launch, state, waitFor} = require('./browser');

const pageDir = process.argv[2];
const shotDir = process.argv[3] || '';
/// The state once the screen stands still (its pop-up in place, the
/// leaderboard's rows done moving, no fade or slide under way): two looks
/// 0.3 s apart with the same layout.
async function settled(page) {
  let last = await state(page);
  for (let i = 0; i < 40; ++i) {
    await new Promise((r) => setTimeout(r, 300));
    const now = await state(page);
    if (JSON.stringify(now.ui) === JSON.stringify(last.ui) && now.transitions.length === 0) return now;
    last = now;
  }
  throw new Error('the screen never stood still');
}

const levelSelect = (s) => s.game_state === 'LevelSelect' && s.ui.some((u) => u.name === 'LevelBtn_1');

/// A UI element's centre in the page's CSS pixels (the dump's rectangles are
/// in the canvas's pixels, y up).
async function centre(page, s, name) {
  const u = s.ui.find((e) => e.name === name);
  assert.ok(u, `no ${name} on screen`);
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height, Module.canvas.clientWidth]);
  const scale = size[2] / size[0];
  return {x: (u.rect[0] + u.rect[2] / 2) * scale, y: (size[1] - u.rect[1] - u.rect[3] / 2) * scale};
}

// One DevTools session a page: the browser keeps a touch's state per session.
const sessions = new WeakMap();
async function touch(page, type, p) {
  if (!sessions.has(page)) sessions.set(page, await page.target().createCDPSession());
  await sessions.get(page).send('Input.dispatchTouchEvent', {type, touchPoints: type === 'touchEnd' ? [] : [{x: p.x, y: p.y}]});
}
async function tap(page, p) {
  await touch(page, 'touchStart', p);
  await new Promise((r) => setTimeout(r, 60));
  await touch(page, 'touchEnd', p);
}

/// The canvas's pixel at a point in its own pixels (y down), as [r, g, b].
async function pixel(page, x, y) {
  return page.evaluate((x, y) => {
    const c = document.createElement('canvas');
    c.width = Module.canvas.width;
    c.height = Module.canvas.height;
    const g = c.getContext('2d');
    g.drawImage(Module.canvas, 0, 0);
    return Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
  }, Math.round(x), Math.round(y));
}

/// The canvas's picture and the game's own last frame, each as a hash of its
/// red, green and blue bytes (FNV-1a, row by row from the top, as the game's
/// ballpit_frame_hash takes it), both read between the same two frames.
async function canvasAndFrame(page) {
  return page.evaluate(() => {
    const c = Module.canvas;
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let hash = 2166136261;
    for (let i = 0; i < data.length; ++i) if ((i & 3) !== 3) hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
    return {canvas: hash, frame: Module.ccall('ballpit_frame_hash', 'number', [], []) >>> 0};
  });
}

async function open(browser, url, width, height, touchScreen = true) {
  const page = await browser.newPage();
  await page.setViewport({width, height, hasTouch: touchScreen, isMobile: touchScreen && width < 1000});
  page.on('pageerror', (e) => console.error('page error: ' + e));
  await page.goto(url, {waitUntil: 'load'});
  return page;
}

/// Starts level 1 from the level select with touches: level 1, then Go.
async function startLevelOne(page) {
  let s = await waitFor(page, 'the level select', levelSelect);
  await tap(page, await centre(page, s, 'LevelBtn_1'));
  s = await waitFor(page, 'the start pop-up', (s) => s.popup === 'StartGame' && s.ui.some((u) => u.name === 'GoBtn'));
  await tap(page, await centre(page, s, 'GoBtn'));
  return waitFor(page, 'play', (s) => s.game_state === 'InGame' && s.moves_left === 18 && s.player_ball);
}

/// Starts level 1 from the level select with the keyboard: Enter on the
/// active level, Enter on Go.
async function startLevelOneByKeys(page) {
  await waitFor(page, 'the level select', levelSelect);
  await page.keyboard.press('Enter');
  await waitFor(page, 'the start pop-up', (s) => s.popup === 'StartGame');
  await page.keyboard.press('Enter');
}

const cases = [];
const test = (name, fn) => cases.push({name, fn});

test('the page draws the level select, and a touch on level 1, Go, a drag and release drop a ball', async (ctx) => {
  const page = await open(ctx.browser, ctx.url, 390, 844);
  const s = await waitFor(page, 'the level select', levelSelect);
  // Pixels: level 1's button is drawn, unlike the background beside it.
  const u = s.ui.find((e) => e.name === 'LevelBtn_1');
  const h = await page.evaluate(() => Module.canvas.height);
  const inside = await pixel(page, u.rect[0] + u.rect[2] / 2, h - u.rect[1] - u.rect[3] * 0.15);
  const beside = await pixel(page, 2, h - u.rect[1] - u.rect[3] / 2);
  const diff = inside.reduce((a, v, i) => a + Math.abs(v - beside[i]), 0);
  assert.ok(diff > 60, `level 1's button ${inside} looks like the background ${beside}`);
  // As a browser that refuses sound before a touch or key has it: the first touch starts it.
  await waitFor(page, 'the sound output', () => true);
  await page.waitForFunction(() => Module.SDL2 && Module.SDL2.audioContext, {timeout: 10000});
  await page.evaluate(() => Module.SDL2.audioContext.suspend());
  assert.equal(await page.evaluate(() => Module.ballpit.audioRunning()), false, 'no sound before a touch');
  await startLevelOne(page);
  const start = {x: 195, y: 200};
  await touch(page, 'touchStart', start);
  for (let i = 1; i <= 5; ++i) {
    await touch(page, 'touchMove', {x: start.x + i * 12, y: start.y});
    await new Promise((r) => setTimeout(r, 30));
  }
  await touch(page, 'touchEnd', start);
  await waitFor(page, 'a dropped ball', (s) => s.moves_left === 17);
  assert.ok(await page.evaluate(() => Module.ballpit.audioRunning()), 'the AudioContext runs after the first touch');
  // The tab hidden and shown again: the sound pauses and comes back.
  const visibility = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
    Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => hidden ? 'hidden' : 'visible'});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await visibility(true);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'suspended', {timeout: 5000});
  await visibility(false);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', {timeout: 5000});
  await page.close();
});

test('vibration goes to navigator.vibrate: switching it on in the settings buzzes', async (ctx) => {
  const page = await ctx.browser.newPage();
  await page.setViewport({width: 390, height: 844, hasTouch: true, isMobile: true});
  await page.evaluateOnNewDocument(() => {
    window.buzzes = [];
    navigator.vibrate = (pattern) => { window.buzzes.push(pattern); return true; };
  });
  await page.goto(ctx.url);
  let s = await startLevelOne(page);
  await tap(page, await centre(page, s, 'SettingsBtn'));
  s = await waitFor(page, 'the settings', (s) => s.settings_open);
  s = await settled(page);
  assert.equal(s.settings.vibrate, true);
  await tap(page, await centre(page, s, 'VibrateToggleBtn'));
  await waitFor(page, 'vibration off', (s) => s.settings.vibrate === false);
  s = await settled(page);
  const before = await page.evaluate(() => window.buzzes.length);
  await tap(page, await centre(page, s, 'VibrateToggleBtn'));
  await waitFor(page, 'vibration on', (s) => s.settings.vibrate === true);
  await page.waitForFunction((n) => window.buzzes.length > n, {timeout: 5000}, before);
  await page.close();
});

test('storage the browser refuses is said once, and the game plays on', async (ctx) => {
  const page = await ctx.browser.newPage();
  await page.setViewport({width: 390, height: 844});
  await page.evaluateOnNewDocument(() => {
    indexedDB.open = () => { throw new DOMException('refused', 'SecurityError'); };
  });
  await page.goto(ctx.url);
  await waitFor(page, 'the level select', levelSelect);
  const note = await page.$eval('#note', (n) => [n.hidden, n.textContent]);
  assert.equal(note[0], false, 'a message shows');
  assert.match(note[1], /keeps nothing for this page/);
  await page.keyboard.press('Enter');
  await waitFor(page, 'the start pop-up', (s) => s.popup === 'StartGame');
  await page.close();
});

test('the keyboard plays a level', async (ctx) => {
  const page = await open(ctx.browser, ctx.url, 1920, 1080, false);
  await startLevelOneByKeys(page);
  await waitFor(page, 'play', (s) => s.game_state === 'InGame' && s.moves_left === 18 && s.player_ball);
  await page.keyboard.down('ArrowRight');
  await new Promise((r) => setTimeout(r, 200));
  await page.keyboard.up('ArrowRight');
  await page.keyboard.press('Enter');
  await waitFor(page, 'a ball dropped by key', (s) => s.moves_left === 17);
  await page.close();
});

test('the canvas shows the game\'s own frame: at rest, as a ball falls, and after a resize', async (ctx) => {
  const page = await open(ctx.browser, ctx.url, 1920, 1080, false);
  const same = async (when) => {
    const h = await canvasAndFrame(page);
    assert.ok(h.frame !== 0, `the game's frame could not be read ${when}`);
    assert.equal(h.canvas, h.frame, `the canvas is not the game's frame ${when}`);
  };
  await waitFor(page, 'the level select', levelSelect);
  await settled(page);
  await same('at the level select');
  await page.keyboard.press('Enter');
  await waitFor(page, 'the start pop-up', (s) => s.popup === 'StartGame');
  await page.keyboard.press('Enter');
  await waitFor(page, 'play', (s) => s.game_state === 'InGame' && s.moves_left === 18 && s.player_ball);
  await page.keyboard.press('Enter');
  await waitFor(page, 'a ball dropped', (s) => s.moves_left === 17);
  for (let i = 0; i < 4; ++i) {
    await new Promise((r) => setTimeout(r, 120));
    await same(`${120 * (i + 1)} ms after the drop`);
  }
  await page.setViewport({width: 844, height: 390});
  await page.waitForFunction(() => Module.canvas.width === 844 && Module.canvas.height === 390, {timeout: 5000});
  await settled(page);
  await same('after the resize');
  await page.close();
});

test('a second finger lifted drops nothing: the first touch plays', async (ctx) => {
  const page = await open(ctx.browser, ctx.url, 390, 844);
  await startLevelOne(page);
  if (!sessions.has(page)) sessions.set(page, await page.target().createCDPSession());
  const cdp = sessions.get(page);
  const a = {x: 150, y: 200, id: 1}, b = {x: 300, y: 400, id: 2};
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  const pause = () => new Promise((r) => setTimeout(r, 150));
  await send('touchStart', [a]);
  await pause();
  await send('touchStart', [a, b]);
  await pause();
  await send('touchMove', [a, {...b, x: 320}]);
  await pause();
  await send('touchEnd', [b]);  // the second finger lifts (the points named are released)
  await new Promise((r) => setTimeout(r, 600));
  assert.equal((await state(page)).moves_left, 18, 'the second finger dropped a ball');
  await send('touchEnd', [a]);  // the first one
  await waitFor(page, 'the drop at the first finger\'s release', (s) => s.moves_left === 17);
  await page.close();
});

test('a controller plays a level', async (ctx) => {
  const page = await ctx.browser.newPage();
  await page.setViewport({width: 1920, height: 1080});
  // A standard-mapped pad, as the browser's Gamepad API shows one.
  await page.evaluateOnNewDocument(() => {
    const button = () => ({pressed: false, touched: false, value: 0});
    window.testPad = {id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                      timestamp: 1, axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, button)};
    navigator.getGamepads = () => [window.testPad];
  });
  const press = async (i) => {
    for (const down of [true, false]) {
      await page.evaluate((i, down) => {
        testPad.buttons[i] = {pressed: down, touched: down, value: down ? 1 : 0};
        testPad.timestamp++;
      }, i, down);
      await new Promise((r) => setTimeout(r, 120));
    }
  };
  await page.goto(ctx.url);
  await waitFor(page, 'the level select', levelSelect);
  await page.evaluate(() => window.dispatchEvent(Object.assign(new Event('gamepadconnected'), {gamepad: testPad})));
  await press(0);  // south: level 1, the active one
  await waitFor(page, 'the start pop-up', (s) => s.popup === 'StartGame');
  await press(0);  // Go
  await waitFor(page, 'play', (s) => s.game_state === 'InGame' && s.moves_left === 18 && s.player_ball);
  await press(0);  // the drop
  await waitFor(page, 'a ball dropped by the controller', (s) => s.moves_left === 17);
  await page.close();
});

test('a reload keeps what was stored, and so does closing the tab right after a change', async (ctx) => {
  let page = await open(ctx.browser, ctx.url, 844, 390);
  const first = await waitFor(page, 'the level select', levelSelect);
  await page.reload({waitUntil: 'load'});
  let s = await waitFor(page, 'the level select again', levelSelect);
  assert.equal(s.launch_count, first.launch_count + 1, 'the launch counted before the reload is kept');
  await page.close();
  // The game stores its launch as it starts: the tab closes right after.
  page = await open(ctx.browser, ctx.url, 844, 390);
  await waitFor(page, 'the game running', (s) => s.launch_count === first.launch_count + 2);
  await page.close({runBeforeUnload: false});
  page = await open(ctx.browser, ctx.url, 844, 390);
  s = await waitFor(page, 'the level select after the tab closed', levelSelect);
  assert.equal(s.launch_count, first.launch_count + 3, 'the launch stored right before the tab closed is kept');
  await page.close();
});

test('a tab closed right after a win keeps the level won', async (ctx) => {
  let page = await open(ctx.browser, ctx.url, 390, 844, false);
  await waitFor(page, 'the level select', levelSelect);
  await page.keyboard.press('Enter');
  await waitFor(page, 'the start pop-up', (s) => s.popup === 'StartGame');
  await page.keyboard.press('Enter');
  let s = await waitFor(page, 'play', (s) => s.game_state === 'InGame' && s.player_ball);
  // Balls dropped by key until the level is won, a lost one retried (its
  // screen starts on Retry), at most five tries.
  for (let tries = 1; s.game_state !== 'LevelComplete'; ) {
    s = await waitFor(page, 'a ball to drop, or the end', (s) => s.game_state !== 'InGame' || s.player_ball, 30000);
    if (s.game_state === 'LevelFailed') {
      assert.ok(++tries <= 5, 'five tries lost');
      await settled(page);
      await page.keyboard.press('Enter');
      s = await waitFor(page, 'the retry', (s) => s.game_state === 'InGame' && s.player_ball);
    } else if (s.game_state === 'InGame') {
      const moves = s.moves_left;
      await page.keyboard.press('Enter');
      s = await waitFor(page, 'the drop', (s) => s.game_state !== 'InGame' || s.moves_left < moves);
    }
  }
  assert.ok(s.levels_cleared >= 1, 'the win unlocks level 2');
  await page.close({runBeforeUnload: false});  // at once
  page = await open(ctx.browser, ctx.url, 390, 844);
  s = await waitFor(page, 'the level select', levelSelect);
  assert.ok(s.levels_cleared >= 1, `the win is kept (levels cleared ${s.levels_cleared})`);
  await page.close();
});

test('the settings\' Full screen button and F11 switch the page to full screen and back', async (ctx) => {
  const page = await open(ctx.browser, ctx.url, 844, 390);
  let s = await startLevelOne(page);
  await tap(page, await centre(page, s, 'SettingsBtn'));
  s = await waitFor(page, 'the settings', (s) => s.settings_open && s.ui.some((u) => u.name === 'FullscreenBtn'));
  s = await settled(page);
  const [w, h] = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  for (const u of s.ui.filter((u) => u.reachable))
    assert.ok(u.rect[1] >= -0.5 && u.rect[1] + u.rect[3] <= h + 0.5 && u.rect[0] >= -0.5 && u.rect[0] + u.rect[2] <= w + 0.5,
              `the settings' ${u.name} ${u.rect} is cut off at ${w}x${h}`);
  if (shotDir) await page.screenshot({path: path.join(shotDir, 'settings-844x390.png')});
  await tap(page, await centre(page, s, 'FullscreenBtn'));
  await page.waitForFunction(() => !!document.fullscreenElement, {timeout: 5000});
  await page.keyboard.press('F11');
  await page.waitForFunction(() => !document.fullscreenElement, {timeout: 5000});
  await page.close();
});

test('a system that asks for less motion reduces it, until the player chooses', async (ctx) => {
  const page = await ctx.browser.newPage();
  await page.setViewport({width: 390, height: 844, hasTouch: true, isMobile: true});
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await page.goto(ctx.url, {waitUntil: 'load'});
  let s = await waitFor(page, 'the level select', levelSelect);
  assert.equal(s.settings.reduce_motion, true, 'the system\'s wish is the default');
  await page.close();
  const plain = await open(ctx.browser, ctx.url, 390, 844);
  s = await waitFor(plain, 'the level select', levelSelect);
  assert.equal(s.settings.reduce_motion, false, 'no wish, full motion');
  await plain.close();
});

test('a second tab is refused with its message', async (ctx) => {
  const first = await open(ctx.browser, ctx.url, 390, 844);
  await waitFor(first, 'the level select', levelSelect);
  const second = await open(ctx.browser, ctx.url, 390, 844);
  await second.waitForFunction(() => !document.getElementById('note').hidden, {timeout: 10000});
  const text = await second.$eval('#note', (n) => n.textContent);
  assert.match(text, /open in another tab/);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await state(second), null, 'the second tab runs no game');
  await second.close();
  await first.close();
});

/// The page as the screen shows it, in the device's pixels: [r, g, b] at
/// each of `points` (CSS pixels).
async function onScreen(page, points) {
  const png = await page.screenshot({encoding: 'base64'});
  return page.evaluate(async (png, points) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + png;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const k = img.naturalWidth / innerWidth;
    return points.map((p) => Array.from(g.getImageData(Math.floor(p.x * k), Math.floor(p.y * k), 1, 1).data.slice(0, 3)));
  }, png, points);
}

for (const [w, h, ratio] of [[390, 844, 1], [390, 844, 2], [390, 844, 2.625], [844, 390, 2]]) {
  test(`at ${w}x${h} and ${ratio} device pixels a point the game fills the page, and a touch plays`, async (ctx) => {
    const page = await ctx.browser.newPage();
    await page.setViewport({width: w, height: h, deviceScaleFactor: ratio, hasTouch: true, isMobile: true});
    await page.goto(ctx.url, {waitUntil: 'load'});
    await waitFor(page, 'the level select', levelSelect);
    const s = await settled(page);
    const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height, Module.canvas.clientWidth,
                                            Module.canvas.clientHeight]);
    assert.deepEqual(size.slice(2), [w, h], 'the canvas fills the page');
    const hashes = await canvasAndFrame(page);
    assert.equal(hashes.canvas, hashes.frame, `the canvas ${size[0]}x${size[1]} is not the game's whole frame`);
    // Near the corners and at the centre, the screen shows the canvas's own
    // (opaque) pixel there; and level 1's button shows where the dump puts it.
    const sx = size[0] / w, sy = size[1] / h;
    const spots = [[0.03, 0.03], [0.97, 0.03], [0.03, 0.97], [0.97, 0.97], [0.5, 0.5]].map(([fx, fy]) => ({x: fx * w, y: fy * h}));
    const drawn = await page.evaluate((points) => {
      const c = document.createElement('canvas');
      c.width = Module.canvas.width;
      c.height = Module.canvas.height;
      const g = c.getContext('2d');
      g.drawImage(Module.canvas, 0, 0);
      return points.map((p) => Array.from(g.getImageData(Math.floor(p.x), Math.floor(p.y), 1, 1).data));
    }, spots.map((p) => ({x: p.x * sx, y: p.y * sy})));
    const shown = await onScreen(page, spots);
    const apart = (a, b) => a.slice(0, 3).reduce((d, v, i) => d + Math.abs(v - b[i]), 0);
    spots.forEach((p, i) => {
      assert.equal(drawn[i][3], 255, `the game drew nothing at (${p.x}, ${p.y})`);
      assert.ok(apart(drawn[i], shown[i]) <= 40, `at (${p.x}, ${p.y}) the screen shows ${shown[i]}, the game drew ${drawn[i]}`);
    });
    const u = s.ui.find((e) => e.name === 'LevelBtn_1');
    const at = (x, y) => ({x: x / sx, y: (size[1] - y) / sy});
    const [inside, beside] = await onScreen(page, [at(u.rect[0] + u.rect[2] / 2, u.rect[1] + u.rect[3] * 0.85),
                                                   at(2, u.rect[1] + u.rect[3] / 2)]);
    assert.ok(apart(inside, beside) > 60, `level 1's button ${inside} does not show where the dump puts it (${beside} beside it)`);
    await startLevelOne(page);
    await page.close();
  });
}

for (const [w, h] of [[390, 844], [844, 390], [1920, 1080]]) {
  test(`at ${w}x${h} the screens lay out with nothing cut off`, async (ctx) => {
    const page = await open(ctx.browser, ctx.url, w, h, w < 1000);
    let s = await waitFor(page, 'the level select', levelSelect);
    const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height, Module.canvas.clientWidth,
                                            Module.canvas.clientHeight]);
    assert.deepEqual(size.slice(2), [w, h], 'the canvas fills the page');
    const check = async (s, screen) => {
      if (shotDir) await page.screenshot({path: path.join(shotDir, `${screen}-${w}x${h}.png`)});
      for (const u of s.ui.filter((u) => u.reachable)) {
        const [x, y, uw, uh] = u.rect;
        assert.ok(x >= -0.5 && y >= -0.5 && x + uw <= size[0] + 0.5 && y + uh <= size[1] + 0.5,
                  `${screen}: ${u.name} ${u.rect} is cut off at ${size[0]}x${size[1]}`);
        assert.notEqual(u.fits, false, `${screen}: ${u.name}'s text "${u.text}" does not fit in ${u.rect}`);
      }
    };
    await check(s, 'level-select');
    await page.keyboard.press('Enter');
    await waitFor(page, 'the start pop-up', (s) => s.popup === 'StartGame');
    await page.keyboard.press('Enter');
    await waitFor(page, 'play', (s) => s.game_state === 'InGame' && s.player_ball);
    s = await settled(page);
    await check(s, 'play');
    // Balls dropped by key, each once the last has landed, until the level is won or lost.
    const over = (s) => s.game_state !== 'InGame';
    while (!over(s)) {
      s = await waitFor(page, 'a ball to drop, or the end', (s) => over(s) || s.player_ball, 30000);
      if (over(s)) break;
      const moves = s.moves_left;
      await page.keyboard.press('Enter');
      s = await waitFor(page, 'the drop', (s) => over(s) || s.moves_left < moves);
    }
    s = await waitFor(page, 'the result screen', (s) => s.game_state === 'LevelComplete' || s.game_state === 'LevelFailed',
                      30000);
    s = await settled(page);
    await check(s, 'result');
    await page.close();
  });
}

test('the page is installable, and its second load plays offline from the service worker', async (ctx) => {
  const page = await open(ctx.browser, ctx.url, 390, 844);
  await waitFor(page, 'the level select', levelSelect);
  await page.evaluate(() => navigator.serviceWorker.ready);
  // Installable: the manifest reads and the browser names nothing missing.
  const cdp = await page.target().createCDPSession();
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], 'the manifest reads');
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'installable');
  await ctx.server.close();
  await page.reload({waitUntil: 'load'});
  await waitFor(page, 'the level select, offline', levelSelect);
  assert.ok(await page.evaluate(() => !!navigator.serviceWorker.controller), 'the worker served the page');
  await page.close();
});

test('a bot run from the address prints the native run\'s lines, keeps nothing, and a bad number is ignored', async (ctx) => {
  const native = process.env.BALLPIT_NATIVE || 'build/ballpit';
  assert.ok(fs.existsSync(native), `no native program at ${native} (BALLPIT_NATIVE names it)`);
  const listen = async (query) => {
    const page = await ctx.browser.newPage();
    const log = {lines: [], warnings: []};
    page.on('console', (m) => (m.type() === 'log' ? log.lines : /^warn/.test(m.type()) ? log.warnings : []).push(m.text()));
    await page.setViewport({width: 390, height: 844, hasTouch: true, isMobile: true});
    await page.goto(ctx.url + query, {waitUntil: 'load'});
    return {page, log};
  };
  const {page, log} = await listen('?autoplay=3');
  const ended = () => log.lines.some((l) => l.startsWith('{"summary"')) || log.warnings.some((w) => /autoplay: /.test(w));
  for (let waited = 0; !ended(); waited += 500) {
    assert.ok(waited < 240000, `the run did not end; printed so far:\n${log.lines.join('\n')}`);
    await new Promise((r) => setTimeout(r, 500));
  }
  // Native, on a screen of the canvas's size (the bot's drags are in its pixels).
  const screen = await page.evaluate(() => `${Module.canvas.width}x${Module.canvas.height}`);
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ballpit-web-native-'));
  let expected;
  try {
    expected = require('child_process').execFileSync(
        native, ['--headless', '--autoplay', '3', '--screen', screen, '--data-dir', dataDir], {encoding: 'utf8'});
  } finally {
    fs.rmSync(dataDir, {recursive: true, force: true});
  }
  assert.equal(log.lines.filter((l) => l.startsWith('{')).join('\n') + '\n', expected, 'the same lines as native');
  // The run's folder is its own: nothing went into the browser's storage.
  const kept = await page.evaluate(() => new Promise((done) => {
    const req = indexedDB.open('ballpit', 1);
    req.onsuccess = () => {
      const keys = req.result.transaction('files', 'readonly').objectStore('files').getAllKeys();
      keys.onsuccess = () => done(keys.result);
    };
  }));
  assert.deepEqual(kept, [], 'the bot run kept nothing in IndexedDB');
  await page.close();
  // A number out of range, or anything but one, is ignored with one warning.
  for (const query of ['?autoplay=51', '?autoplay=0', '?autoplay=2.5', '?autoplay=x']) {
    const bad = await listen(query);
    await waitFor(bad.page, 'the level select', levelSelect);
    const said = bad.log.warnings.filter((w) => /autoplay/.test(w));
    assert.equal(said.length, 1, `${query}: one warning, got ${JSON.stringify(bad.log.warnings)}`);
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal((await state(bad.page)).game_state, 'LevelSelect', `${query}: no bot run`);
    await bad.page.close();
  }
});

/// The level in play as the player sees it: what a continued level must give back.
const levelOn = (s) => JSON.stringify({level: s.cur_level, moves: s.moves_left, target: s.target_moves_left,
                                       score: s.score, goal: s.goal, balls: s.field_balls, held: s.player_ball});
/// A level in play that stands still: a ball held, the score and moves as
/// they were 0.5 s ago.
async function calmInPlay(page, what) {
  let last = '';
  for (let waited = 0; ; waited += 500) {
    const s = await waitFor(page, what, (s) => s.game_state === 'InGame' && s.in_game_state === 'InGame' && s.player_ball,
                            30000);
    if (levelOn(s) === last) return s;
    assert.ok(waited < 30000, `${what}: the level never stood still`);
    last = levelOn(s);
    await new Promise((r) => setTimeout(r, 500));
  }
}

test('a page reloaded in a level offers "Continue level N?", and Continue gives the same level on', async (ctx) => {
  const page = await open(ctx.browser, ctx.url, 390, 844, false);
  await startLevelOneByKeys(page);
  let s = await calmInPlay(page, 'play');
  // Two balls dropped by key, one slid first, each once the last has come to rest.
  await page.keyboard.down('ArrowLeft');
  await new Promise((r) => setTimeout(r, 250));
  await page.keyboard.up('ArrowLeft');
  for (let drop = 1; drop <= 2; ++drop) {
    await page.keyboard.press('Enter');
    await waitFor(page, 'the drop', (s) => s.moves_left === 18 - drop);
    s = await calmInPlay(page, 'the ball at rest');
  }
  const before = s;
  await page.reload({waitUntil: 'load'});
  s = await waitFor(page, 'the Continue pop-up', (s) => s.popup === 'Continue' &&
                    s.ui.some((u) => u.name === 'ContinueButton') && s.ui.some((u) => u.name === 'StartOverButton'));
  assert.ok(s.ui.some((u) => u.text === `Continue level ${before.cur_level + 1}?`),
            `no "Continue level ${before.cur_level + 1}?" in ${JSON.stringify(s.ui.map((u) => u.text))}`);
  s = await settled(page);
  const button = await centre(page, s, 'ContinueButton');
  await page.mouse.click(button.x, button.y);
  s = await calmInPlay(page, 'the level continued');
  assert.equal(levelOn(s), levelOn(before), 'the level continued is not the one left');
  assert.equal(s.launch_count, before.launch_count + 1);
  // Played on: a drop counts from there.
  await page.keyboard.press('Enter');
  await waitFor(page, 'a drop in the continued level', (s) => s.moves_left === 15);
  await page.close();
});

(async () => {
  let failed = 0;
  // BALLPIT_WEB_CASES: a pattern of the case names to run (all by default).
  const only = new RegExp(process.env.BALLPIT_WEB_CASES || '');
  for (const c of cases.filter((c) => only.test(c.name))) {
    // Each case in a fresh profile (its own storage, lock and worker) and server.
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ballpit-web-'));
    const server = await serve(pageDir);
    const browser = await launch(profile);
    try {
      await c.fn({browser, url: server.url, server});
      console.log(`ok: ${c.name}`);
    } catch (e) {
      ++failed;
      console.log(`FAILED: ${c.name}\n  ${e.stack || e}`);
    } finally {
      await browser.close();
      await server.close().catch(() => {});
      fs.rmSync(profile, {recursive: true, force: true});
    }
  }
  const ran = cases.filter((c) => only.test(c.name)).length;
  console.log(`${ran - failed} of ${ran} passed`);
  process.exit(failed ? 1 : 0);
})();
