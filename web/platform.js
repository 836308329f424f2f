// The page's side of the platform layer, put in front of the program's own
// script (--pre-js): the data directory kept in IndexedDB, sound started by
// the first gesture. Runs on the page's main thread only; the program's worker
// threads load this script too and skip it.
(function () {
  if (typeof window === 'undefined' || Module['ENVIRONMENT_IS_PTHREAD']) return;

  var DATA_DIR = '/data';
  // Whether the stored data was read: until then (and if it could not be) the
  // in-memory copy must never be written over what IndexedDB holds.
  var loaded = false;
  var busy = false, again = false;

  // Before main: mount the data directory and fill it from IndexedDB, so the
  // program opens its preference store and queue with what the last visit left.
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    FS.mkdir(DATA_DIR);
    FS.mount(IDBFS, {}, DATA_DIR);
    addRunDependency('sandsmash-data');
    FS.syncfs(true, function (err) {
      if (err) console.warn('The stored game data could not be read (' + err + '); this visit will not be kept.');
      else loaded = true;
      removeRunDependency('sandsmash-data');
    });
  });

  // The program asks for this after each preference write and analytics-queue
  // change (platform::RequestPersist). One copy runs at a time; requests
  // during a copy make one more copy afterwards, which holds them all.
  Module['sandsmashPersist'] = function () {
    if (!loaded) return;
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.warn('The game data could not be stored (' + err + ').');
      if (again) {
        again = false;
        Module['sandsmashPersist']();
      }
    });
  };
  // The log file changes without asking; leaving the page stores it too.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') Module['sandsmashPersist']();
  });
  window.addEventListener('pagehide', function () { Module['sandsmashPersist'](); });

  // Browsers start Web Audio suspended until a gesture that counts as one
  // (a tap's touchend, a click, a key; not touchstart, where the runtime's own
  // resume is refused on phones), and may suspend it again (a phone call, a tab
  // in the background). Every such gesture resumes it; until then the game runs
  // silently.
  function startSound() {
    var ctx = Module['SDL2'] && Module['SDL2'].audioContext;
    if (ctx && ctx.state !== 'running' && ctx.state !== 'closed') ctx.resume();
  }
  ['pointerup', 'touchend', 'mousedown', 'click', 'keydown'].forEach(function (type) {
    window.addEventListener(type, startSound, true);
  });
})();
