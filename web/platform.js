// The page's side of the platform layer, put in front of the program's own
// script (--pre-js): the data directory kept in IndexedDB with one writing tab,
// sound started by the first gesture. Runs on the page's main thread only; the
// program's worker threads load this script too and skip it.
(function () {
  if (typeof window === 'undefined' || Module['ENVIRONMENT_IS_PTHREAD']) return;

  var DATA_DIR = '/data';
  var LOCK = 'sandsmash-data';
  // Whether the stored data was read: until then (and if it could not be) the
  // in-memory copy must never be written over what IndexedDB holds.
  var loaded = false;
  // Whether this tab is the one that writes (holds the Web Lock). Two tabs
  // writing would each store their own copy over the other's.
  var writer = false;
  var releaseLock = null;
  var busy = false, again = false;
  var requested = 0;       // the highest ticket asked for
  var afterCopy = [];      // called when no copy is running or waiting

  var notice = window['sandsmashNotice'] || function (text) { console.warn(text); };

  function report(ticket, ok) {
    if (ticket > 0 && Module['_sandsmash_persist_done']) Module['_sandsmash_persist_done'](ticket, ok ? 1 : 0);
  }

  // Before main: take the writer's lock, mount the data directory and fill it
  // from IndexedDB, so the program opens its preference store and queue with
  // what the last visit (or the tab that had the game before) left.
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    FS.mkdir(DATA_DIR);
    FS.mount(IDBFS, {}, DATA_DIR);
    addRunDependency('sandsmash-data');
    takeLock(function () {
      FS.syncfs(true, function (err) {
        if (err) console.warn('The stored game data could not be read (' + err + '); this visit will not be kept.');
        else loaded = true;
        removeRunDependency('sandsmash-data');
      });
    });
  });

  // ---- one writing tab ---------------------------------------------------------
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(LOCK) : null;

  function hold(then) {
    writer = true;
    var held = new Promise(function (resolve) { releaseLock = resolve; });
    then();
    return held;
  }

  function takeLock(then) {
    if (!navigator.locks) {
      console.warn('This browser cannot tell whether the game is open in another tab; only one tab should be used.');
      writer = true;
      then();
      return;
    }
    navigator.locks.request(LOCK, { ifAvailable: true }, function (lock) {
      if (lock) return hold(then);
      // PLAY HERE in a tab that had handed over reloads it to take over at once.
      var asked = false;
      try {
        asked = sessionStorage.getItem(LOCK + '-take-over') === '1';
        sessionStorage.removeItem(LOCK + '-take-over');
      } catch (e) {}
      if (asked) takeOver(then);
      else notice('The game is open in another tab.', 'PLAY HERE', function () { takeOver(then); });
      return null;
    }).catch(lostLock);
  }

  // The other tab stores what it has and lets go; this one then reads storage.
  function takeOver(then) {
    notice('Taking over from the other tab…');
    if (channel) channel.postMessage('take-over');
    var done = false;
    var start = function () {
      if (done) return null;
      done = true;
      notice('');
      return hold(then);
    };
    // A tab that does not answer (frozen in the background) loses the lock.
    var timer = setTimeout(function () {
      navigator.locks.request(LOCK, { steal: true }, start).catch(lostLock);
    }, 5000);
    navigator.locks.request(LOCK, function () {
      clearTimeout(timer);
      return start();
    }).catch(lostLock);
  }

  function stopHere() {
    writer = false;
    try { if (Module['pauseMainLoop']) Module['pauseMainLoop'](); } catch (e) {}
    var ctx = Module['SDL2'] && Module['SDL2'].audioContext;
    if (ctx && ctx.state === 'running') ctx.suspend();
    notice('The game is now open in another tab.', 'PLAY HERE', function () {
      try { sessionStorage.setItem(LOCK + '-take-over', '1'); } catch (e) {}
      location.reload();
    });
  }

  // Another tab took the lock without asking (this one did not answer).
  function lostLock(err) {
    if (err && err.name === 'AbortError' && writer) stopHere();
  }

  if (channel) {
    channel.onmessage = function (e) {
      if (e.data !== 'take-over' || !writer) return;
      // Store the last changes, then hand over.
      Module['sandsmashPersist']();
      whenIdle(function () {
        stopHere();
        if (releaseLock) releaseLock();
        releaseLock = null;
      });
    };
  }

  // ---- copies to IndexedDB -------------------------------------------------------
  function whenIdle(f) {
    if (!busy) f();
    else afterCopy.push(f);
  }

  // The program asks for this after each preference write, analytics-queue
  // change and saved world (platform::RequestPersist, with a ticket). One copy
  // runs at a time; requests during a copy make one more copy afterwards, which
  // holds them all; each copy's end is reported for the tickets it holds.
  Module['sandsmashPersist'] = function (ticket) {
    if (ticket > requested) requested = ticket;
    if (!loaded || !writer) {
      report(requested, false);
      return;
    }
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    var holds = requested;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.warn('The game data could not be stored (' + err + ').');
      report(holds, !err);
      if (again) {
        again = false;
        Module['sandsmashPersist']();
      } else {
        afterCopy.splice(0).forEach(function (f) { f(); });
      }
    });
  };
  // The log file changes without asking; leaving the page stores it too.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && writer) Module['sandsmashPersist']();
  });
  window.addEventListener('pagehide', function () { if (writer) Module['sandsmashPersist'](); });

  // SHARE PICTURE: the phone's share sheet where the browser has one (Web Share
  // with files), else a download; the file (in memory, never in the stored
  // data) is removed either way. 1: the share sheet, 2: a download. A tap's user
  // activation lasts a few seconds, so the frame that handles the tap may share.
  Module['sandsmashSharePicture'] = function (path, name) {
    var bytes = FS.readFile(path);
    FS.unlink(path);
    var blob = new Blob([bytes], { type: 'image/png' });
    var download = function () {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 60000);
    };
    var file = typeof File === 'function' ? new File([blob], name, { type: 'image/png' }) : null;
    if (file && navigator.share && navigator.canShare && navigator.canShare({ files: [file] })) {
      navigator.share({ files: [file], title: 'sandsmash' }).catch(function (e) {
        if (!e || e.name !== 'AbortError') download();
      });
      return 1;
    }
    download();
    return 2;
  };

  // The browser's back gesture is the game's back action (the previous screen,
  // home from a game, a panel closed): a guard entry in the page's history
  // takes it, and is put back each time the game used it. From the main menu
  // with nothing open the game does not use it, and the page goes back.
  // The guard is added on a gesture (browsers skip history entries a page adds
  // before the player touched it).
  var guarded = false;
  function guard() {
    if (guarded || !writer || !Module['calledRun']) return;
    guarded = true;
    history.pushState({ sandsmash: 'back-guard' }, '');
  }
  window.addEventListener('popstate', function () {
    if (!guarded) return;
    guarded = false;
    var back = Module['_sandsmash_back'];
    if (writer && back && back()) guard();
    else history.back();
  });

  // Browsers start Web Audio suspended until a gesture that counts as one
  // (a tap's touchend, a click, a key; not touchstart, where the runtime's own
  // resume is refused on phones), and may suspend it again (a phone call, a tab
  // in the background). Every such gesture resumes it; until then the game runs
  // silently.
  function startSound() {
    guard();
    if (!writer) return;
    var ctx = Module['SDL2'] && Module['SDL2'].audioContext;
    if (ctx && ctx.state !== 'running' && ctx.state !== 'closed') ctx.resume();
  }
  ['pointerup', 'touchend', 'mousedown', 'click', 'keydown'].forEach(function (type) {
    window.addEventListener(type, startSound, true);
  });
})();
