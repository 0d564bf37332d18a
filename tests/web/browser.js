// The browser the page's tests and benchmarks drive: Debian's Chromium,
// headless, over the DevTools protocol (puppeteer-core, which downloads no
// browser), and a static server of the page on 127.0.0.1 only.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const chromium = process.env.BALLPIT_CHROMIUM || '/usr/bin/chromium';
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json'};

/// A static server of the page on 127.0.0.1; `close` ends it (and its connections).
function serve(pageDir) {
  return new Promise((resolve) => {
    const sockets = new Set();
    const server = http.createServer((req, res) => {
      let file = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      if (file.endsWith('/')) file += 'index.html';
      const root = path.resolve(pageDir);
      const full = path.join(root, path.normalize(file));
      if (!full.startsWith(root + path.sep) || !fs.statSync(full, {throwIfNoEntry: false})?.isFile()) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, {'Content-Type': types[path.extname(full)] || 'application/octet-stream'});
      fs.createReadStream(full).pipe(res);
    });
    server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => { for (const s of sockets) s.destroy(); server.close(done); }),
    }));
  });
}

async function launch(profile) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: 'new',
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=user-gesture-required', '--no-first-run',
           '--disable-background-networking', '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1'],
  });
}

/// The game's state, or null before the game runs.
async function state(page) {
  return page.evaluate(() => {
    if (typeof Module === 'undefined' || !Module.calledRun || !Module.ccall) return null;
    return JSON.parse(Module.ccall('ballpit_state', 'string', [], []));
  });
}

async function waitFor(page, what, test, ms = 20000) {
  const until = Date.now() + ms;
  let last = null;
  while (Date.now() < until) {
    last = await state(page).catch(() => null);
    if (last && test(last)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`waited ${ms} ms for ${what}; last state: ${JSON.stringify(last && {
    game_state: last.game_state, popup: last.popup, moves_left: last.moves_left})}`);
}

module.exports = {serve, launch, state, waitFor};
