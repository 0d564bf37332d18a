// The page around the game (run before the game's own script, in its
// Module): one tab at a time holds the game, the store's folder is kept in
// the browser's storage (IndexedDB), the canvas fills the page, sound waits for
// the first touch or key and pauses with the tab, full screen, vibration and
// fetch for the game, and the service worker that keeps the build offline.
'use strict';

var ballpitDataDir = '/ballpit';
var ballpitLockName = 'ballpit-game';

// A message over the page: one at a time, the latest kept.
function ballpitNote(text, blocking) {
  var note = document.getElementById('note');
  note.textContent = text;
  note.hidden = false;
  note.className = blocking ? 'blocking' : '';
}

Module.canvas = document.getElementById('canvas');
Module.arguments = Module.arguments || [];
Module.print = function (text) { console.log(text); };
Module.printErr = function (text) { console.warn(text); };

Module.ballpit = (function () {
  var db = null, refused = false, kept = {};
  var refusedText = 'This browser keeps nothing for this page (private browsing, or its storage is full or ' +
      'turned off): the game plays, but its progress is lost when the tab closes.';
  function refuse(err) {
    if (refused) return;
    refused = true;
    console.warn('storage: ' + err);
    ballpitNote(refusedText, false);
  }
  // The store's files copied into IndexedDB in one transaction, all of it
  // asked for before this returns (the game's commit comes right before), so
  // that a tab closed a moment later still has its change kept. SQLite's
  // shared-memory index stays behind: it is built again from the log.
  function keepStore() {
    if (refused || !db) return;
    try {
      var tx = db.transaction('files', 'readwrite', {durability: 'strict'});
      var files = tx.objectStore('files'), now = {};
      FS.readdir(ballpitDataDir).forEach(function (name) {
        if (name === '.' || name === '..' || /-shm$/.test(name)) return;
        files.put(FS.readFile(ballpitDataDir + '/' + name), name);
        now[name] = true;
      });
      Object.keys(kept).forEach(function (name) { if (!now[name]) files.delete(name); });
      kept = now;
      tx.oncomplete = function () { Module.ballpit.copies++; };
      tx.onabort = function () { refuse(tx.error || 'the copy was refused'); };
      if (tx.commit) tx.commit();
    } catch (e) {
      refuse(e);
    }
  }
  // Opens the game's IndexedDB and puts its files into the store's folder;
  // `done` once they are there (or the browser refused: the folder stays empty).
  function readIn(done) {
    var fail = function (e) { refuse(e); done(); };
    var req;
    try {
      req = indexedDB.open('ballpit', 1);
    } catch (e) {
      fail(e);
      return;
    }
    req.onupgradeneeded = function () { req.result.createObjectStore('files'); };
    req.onerror = function () { fail(req.error); };
    req.onsuccess = function () {
      var opened = req.result;
      try {
        var files = opened.transaction('files', 'readonly').objectStore('files');
        var names = files.getAllKeys(), contents = files.getAll();
        contents.onsuccess = function () {
          names.result.forEach(function (name, i) {
            FS.writeFile(ballpitDataDir + '/' + name, contents.result[i]);
            kept[name] = true;
          });
          db = opened;
          Module.ballpit.mounted = true;
          done();
        };
        contents.onerror = function () { fail(contents.error); };
      } catch (e) {
        fail(e);
      }
    };
  }
  function toggleFullscreen() {
    var doc = document;
    if (doc.fullscreenElement) { if (doc.exitFullscreen) doc.exitFullscreen().catch(function () {}); return; }
    var el = doc.documentElement;
    if (el.requestFullscreen) el.requestFullscreen().catch(function (e) { console.warn('full screen: ' + e); });
  }
  function vibrate(pattern) {
    if (!navigator.vibrate) return;
    try { navigator.vibrate(pattern.split(',').map(Number)); } catch (e) { /* refused before a touch */ }
  }
  var requests = {}, nextId = 0;
  // A GET; the status later (0 when no answer came in time).
  function fetchUrl(url, timeoutMs) {
    var id = nextId++, abort = new AbortController();
    requests[id] = -1;
    var timer = setTimeout(function () { abort.abort(); }, timeoutMs);
    try {
      fetch(url, {cache: 'no-store', signal: abort.signal, credentials: 'omit'}).then(function (r) {
        requests[id] = r.status;
      }, function () { requests[id] = 0; }).finally(function () { clearTimeout(timer); });
    } catch (e) {
      clearTimeout(timer);
      return -1;
    }
    return id;
  }
  function fetchStatus(id) {
    var s = requests[id];
    if (s >= 0) delete requests[id];
    return s;
  }
  // The game's frame into the canvas, a rectangle at a time: an ImageData
  // over the frame's pixels in the wasm memory, made again when that memory
  // grows (its buffer is then another) or the frame moves or is resized. A
  // resized canvas starts blank, and the game then draws its whole frame.
  var frame = {image: null, buffer: null, pixels: 0, ctx: null, canvas: null};
  function putFrame(pixels, width, height, x, y, w, h) {
    var canvas = Module.canvas;
    if (frame.canvas !== canvas) {
      frame.canvas = canvas;
      frame.ctx = canvas.getContext('2d');
    }
    if (frame.buffer !== HEAPU8.buffer || frame.pixels !== pixels || !frame.image || frame.image.width !== width ||
        frame.image.height !== height) {
      frame.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
      frame.buffer = HEAPU8.buffer;
      frame.pixels = pixels;
    }
    frame.ctx.putImageData(frame.image, 0, 0, x, y, w, h);
  }
  function audioRunning() {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    return !!ctx && ctx.state === 'running';
  }
  return {audioRunning: audioRunning, putFrame: putFrame, keepStore: keepStore, readIn: readIn, toggleFullscreen: toggleFullscreen, vibrate: vibrate, fetch: fetchUrl,
          fetchStatus: fetchStatus, mounted: false, copies: 0, refuse: refuse};
})();

// The display's refresh rate, which the game's clock steps by: frames timed
// while the game's code compiles, rounded to a common rate (60 if none shows).
(function () {
  var rates = [30, 48, 50, 60, 72, 75, 90, 100, 120, 144, 165, 240], times = [];
  Module.ballpit.refreshRate = 60;
  function tick(t) {
    times.push(t);
    if (times.length < 10) { requestAnimationFrame(tick); return; }
    var gaps = [];
    for (var i = 1; i < times.length; ++i) gaps.push(times[i] - times[i - 1]);
    gaps.sort(function (a, b) { return a - b; });
    var fps = 1000 / gaps[gaps.length >> 1];
    Module.ballpit.refreshRate = rates.reduce(function (best, r) {
      return Math.abs(r - fps) < Math.abs(best - fps) ? r : best;
    }, 60);
    Module.ballpit.rateKnown.called = true;
    Module.ballpit.rateKnown();
  }
  Module.ballpit.rateKnown = function () {};
  requestAnimationFrame(tick);
})();

// A bot run from the page's address, `?autoplay=N` (N plays, 1 to 50): the
// game plays itself as `ballpit --headless --autoplay N` does, in a folder of
// its own that is not kept. Nothing else is taken from the address.
Module.ballpit.autoplay = (function () {
  var params = new URLSearchParams(location.search);
  if (!params.has('autoplay')) return 0;
  var text = params.get('autoplay');
  if (/^[1-9][0-9]?$/.test(text) && Number(text) <= 50) return Number(text);
  console.warn('ballpit: autoplay=' + text + ' in the address is ignored: it takes a whole number of plays, 1 to 50');
  return 0;
})();

// Before the game starts: the tab's lock, then the store's folder read in
// from IndexedDB. A second tab stops at the lock and says so.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  if (!Module.ballpit.rateKnown.called) {
    addRunDependency('ballpit-rate');
    var known = function () {
      if (known.done) return;
      known.done = true;
      removeRunDependency('ballpit-rate');
    };
    Module.ballpit.rateKnown = known;
    setTimeout(known, 400);  // a hidden tab runs no frames: 60
  }
  addRunDependency('ballpit-lock');
  ballpitTakeLock(function (held) {
    if (!held) {
      ballpitNote('The game is open in another tab; only one tab at a time can play it. ' +
                  'Close the other tab and reload this one.', true);
      return;  // the game never starts here
    }
    removeRunDependency('ballpit-lock');
  });
  FS.mkdir(ballpitDataDir);
  addRunDependency('ballpit-store');
  if (!window.indexedDB) {
    Module.ballpit.refuse('no IndexedDB');
    removeRunDependency('ballpit-store');
  } else {
    Module.ballpit.readIn(function () { removeRunDependency('ballpit-store'); });
  }
});

// The lock of the game in this browser: Web Locks where there are, held for
// the tab's life; else a BroadcastChannel asked whether a tab has it.
function ballpitTakeLock(done) {
  if (navigator.locks && navigator.locks.request) {
    navigator.locks.request(ballpitLockName, {ifAvailable: true}, function (lock) {
      done(!!lock);
      return lock ? new Promise(function () {}) : undefined;
    }).catch(function () { done(true); });
    return;
  }
  if (!window.BroadcastChannel) { done(true); return; }
  var channel = new BroadcastChannel(ballpitLockName), answered = false;
  channel.onmessage = function (e) {
    if (e.data === 'here') answered = true;
  };
  channel.postMessage('who');
  setTimeout(function () {
    if (answered) { channel.close(); done(false); return; }
    channel.onmessage = function (e) { if (e.data === 'who') channel.postMessage('here'); };
    done(true);
  }, 200);
}

// The canvas fills the page (CSS); SDL follows its size on each resize. A
// phone turned sideways resizes too; some only tell the orientation first.
function ballpitFollowSize() { window.dispatchEvent(new Event('resize')); }
if (screen.orientation) screen.orientation.addEventListener('change', ballpitFollowSize);
window.addEventListener('orientationchange', ballpitFollowSize);

// F11 where the page sees it: the page's full screen (the game's own handling
// of the key is for a desktop window).
window.addEventListener('keydown', function (e) {
  if (e.key !== 'F11') return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (!e.repeat) Module.ballpit.toggleFullscreen();
}, true);

// The sound pauses while the tab is hidden, as the game does; the store is
// copied out when the page is hidden or goes.
function ballpitAudioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
var ballpitSoundWasOn = false;
document.addEventListener('visibilitychange', function () {
  var ctx = ballpitAudioContext();
  if (document.hidden) {
    Module.ballpit.keepStore();
    ballpitSoundWasOn = !!ctx && ctx.state === 'running';
    if (ballpitSoundWasOn) ctx.suspend();
  } else if (ctx && ballpitSoundWasOn) {
    ctx.resume();
  }
});
window.addEventListener('pagehide', function () { Module.ballpit.keepStore(); });

// Browsers refuse sound before a touch or key: the first one starts it.
function ballpitStartSound() {
  var ctx = ballpitAudioContext();
  if (ctx && ctx.state === 'suspended' && !document.hidden) ctx.resume();
}
['touchstart', 'touchend', 'mousedown', 'keydown', 'pointerdown'].forEach(function (type) {
  window.addEventListener(type, ballpitStartSound, true);
});

// The build is kept by the service worker, so that the game plays offline.
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('service worker: ' + e); });
  });
}
