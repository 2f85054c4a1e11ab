// The page around the game: checks the browser can run it, shows the download progress, keeps
// /data on IndexedDB, turns the back button into the Back key, and (with ?automation) exposes
// apRequest(line) -> answer line for tests.
'use strict';
(function () {
  const statusBox = document.getElementById('status');
  const progress = document.getElementById('progress');
  const errorBox = document.getElementById('error');
  const canvas = document.getElementById('canvas');
  const query = new URLSearchParams(location.search);

  function showError(text) {
    statusBox.hidden = true;
    canvas.hidden = true;
    errorBox.textContent = text;
    errorBox.hidden = false;
  }

  function hasWebGL() {
    try {
      const c = document.createElement('canvas');
      return !!(c.getContext('webgl2') || c.getContext('webgl'));
    } catch (e) {
      return false;
    }
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    showError('This browser cannot run the game: it has no WebAssembly. Please try an up-to-date browser.');
    return;
  }
  if (!hasWebGL() || query.has('nowebgl')) {
    showError('This browser cannot draw the game: WebGL is turned off or not supported. Please turn on hardware acceleration or try another browser.');
    return;
  }

  // The query string is the program's command line: ?lang=fr&seed=3 is --lang fr --seed 3.
  const args = [];
  for (const [k, v] of query) {
    if (k === 'nostorage' || k === 'nowebgl') continue;
    args.push('--' + k);
    if (v !== '') args.push(v);
  }

  let storageOk = !query.has('nostorage');
  let syncing = false, again = false;
  const M = {
    canvas: canvas,
    arguments: args,
    apSyncs: 0,
    apStorageIdle: true,
    apAssetsComplete: false,
    print: (t) => console.log(t),
    printErr: (t) => console.log(t),
    setStatus: (t) => {
      // The packager reports "Downloading data... (loaded/total)".
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(t || '');
      if (m && +m[2] > 0) progress.value = +m[1] / +m[2];
    },
    apShowError: showError,
    onAbort: (what) => {
      console.error('game stopped: ' + what);
      showError('The game stopped because of an error. Reloading the page starts it again.');
    },
    preRun: [function () {
      const FS = M.FS;
      FS.mkdir('/data');
      if (!storageOk) {
        console.warn('storage: not kept (turned off for this page); settings last for this session');
        return;
      }
      if (typeof indexedDB === 'undefined') {
        storageOk = false;
        console.warn('storage: this browser gives no IndexedDB (private mode?); settings last for this session');
        return;
      }
      FS.mount(M.IDBFS || IDBFS, {}, '/data');
      M.addRunDependency('ap-storage');
      FS.syncfs(true, (err) => {
        if (err) {
          storageOk = false;
          console.warn('storage: IndexedDB refused (' + err + '); settings last for this session');
        }
        M.removeRunDependency('ap-storage');
      });
    }],
    onRuntimeInitialized: () => {
      started = true;
      statusBox.hidden = true;
      // The later scenes' assets: fetched while the home scene runs. The game holds input
      // until they are in (Module.apAssetsComplete).
      const remove = M.removeRunDependency;
      M.removeRunDependency = (id) => {
        remove(id);
        if (/later\.data/.test(id)) {
          M.apAssetsComplete = true;
          console.log('assets: the later scenes are in');
        }
      };
      load('later.js', () => {});
    },
    // Called by the game after every completed write to /data. One copy at a time; writes
    // during a copy start one more when it ends.
    apSyncStorage: () => {
      if (!storageOk) return;
      if (syncing) { again = true; return; }
      syncing = true;
      M.apStorageIdle = false;
      M.FS.syncfs(false, (err) => {
        syncing = false;
        if (err) console.warn('storage: cannot save to IndexedDB (' + err + ')');
        M.apSyncs++;
        if (again) { again = false; M.apSyncStorage(); } else { M.apStorageIdle = true; }
      });
    },
  };
  window.Module = M;

  // Browsers start audio only after a gesture: SDL's audio asks the runtime to resume its
  // context on the first click, touch or key (tests/web/run.mjs load checks it).

  // The back button: one history entry of our own, given back each time it is used.
  history.pushState({ game: 1 }, '');
  window.addEventListener('popstate', () => {
    if (M._ap_web_back) M._ap_web_back();
    history.pushState({ game: 1 }, '');
  });

  // A download that fails before the game starts (the packaged assets) ends in an exception
  // from the loader: say so on the page.
  let started = false;
  window.addEventListener('error', (e) => {
    if (started) {
      // The later package: the game goes on without it, as with a missing file on the desktop
      // (each missing picture or sound is logged where it is used).
      if (/later\.data/.test(e.message || '') && !M.apAssetsComplete) {
        console.warn('assets: the later scenes could not be downloaded (' + e.message + '); they go on without them');
        M.apAssetsComplete = true;
        e.preventDefault();
      }
      return;
    }
    console.warn('loading failed: ' + (e.message || e));
    showError('Could not download the game (' + (e.message || 'network error') + '). Check the connection and reload the page.');
  });

  if (query.has('automation')) {
    window.apRequest = (line) => M.ccall('ap_web_request', 'string', ['string'], [line]);
  }

  function load(src, next) {
    const s = document.createElement('script');
    s.src = src;
    s.onload = next;
    s.onerror = () => showError('Could not download ' + src + '. Check the connection and reload.');
    document.body.appendChild(s);
  }
  load('first.js', () => load('animal-puzzle.js', () => {}));
})();
