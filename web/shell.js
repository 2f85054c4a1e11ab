// The page around the game: checks the browser can run it, downloads the game's files in
// packages and shows the first one's progress, keeps /data on IndexedDB (each stored record checked before it is loaded), turns the back button
// into the Back key, and (with ?automation) exposes apRequest(line) -> answer line for tests.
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
  if (!hasWebGL()) {
    showError('This browser cannot draw the game: WebGL is turned off or not supported. Please turn on hardware acceleration or try another browser.');
    return;
  }

  // The page address is outside input: anyone can send a link. Only what a person or a test
  // needs is read from it, each value checked: ?lang=fr&seed=3 is --lang fr --seed 3,
  // ?automation is --automation, ?size=390x844 gives the game that many CSS pixels in the middle
  // of the page instead of the whole page. Everything else (where the game stores, reads or
  // downloads, screenshots) is ignored and said on the console.
  const shown = (t) => JSON.stringify(t.length > 40 ? t.slice(0, 40) + '...' : t);
  const readable = {
    lang: (v) => /^[A-Za-z]{2,3}(?:[-_][A-Za-z0-9]{2,8})?$/.test(v) || 'is not a language code',
    seed: (v) => (/^[0-9]{1,10}$/.test(v) && +v <= 4294967295) || 'is not a number 0..4294967295',
    automation: (v) => v === '' || 'takes no value',
    size: (v) => {
      const m = /^([0-9]{2,4})x([0-9]{2,4})$/.exec(v);
      return (m && +m[1] >= 16 && +m[1] <= 4096 && +m[2] >= 16 && +m[2] <= 4096) ||
        'is not WxH with sides 16..4096';
    },
  };
  const args = [];
  let pageSize = null;
  const taken = new Set();
  for (const [k, v] of query) {
    const check = Object.prototype.hasOwnProperty.call(readable, k) ? readable[k] : null;
    const verdict = !check ? 'is not read from the page address (only lang, seed, automation and size are)'
      : taken.has(k) ? 'is given more than once (the first one counts)'
      : check(v);
    if (verdict !== true) {
      console.warn('address: ' + shown(k) + (v !== '' ? '=' + shown(v) : '') + ' ' + verdict + '; ignored');
      continue;
    }
    taken.add(k);
    if (k === 'size') {
      const [w, h] = v.split('x').map(Number);
      pageSize = { width: w, height: h };
    } else {
      args.push('--' + k);
      if (v !== '') args.push(v);
    }
  }
  if (pageSize) {
    canvas.style.width = pageSize.width + 'px';
    canvas.style.height = pageSize.height + 'px';
    canvas.style.left = 'max(0px, calc(50vw - ' + pageSize.width / 2 + 'px))';
    canvas.style.top = 'max(0px, calc(50vh - ' + pageSize.height / 2 + 'px))';
  }

  let storageOk = true;

  // What IndexedDB holds becomes /data only record by record: one the page's files cannot hold
  // as it stands (a name outside /data, with "." or ".." or empty parts, or without its folder;
  // neither a file nor a folder the game can read and write; a file without its bytes or over
  // 64 MiB; no time stamp) is left out and removed, and the game starts with what is sound. A
  // store that is a folder is set aside as UserDefault.json.bad, as the desktop program does
  // with a store it cannot read, so settings are kept again; a folder where the store's
  // temporary goes would stop every write of the store and is removed.
  const ROOT = '/data', STORE = ROOT + '/UserDefault.json';
  const S_IFMT = 0o170000, S_IFDIR = 0o040000, S_IFREG = 0o100000;
  const MAX_FILE = 64 * 1024 * 1024, MAX_NAME = 255, MAX_PATH = 4096, MAX_TOLD = 20;
  function recordProblem(key, value, records, memo) {
    if (memo.has(key)) return memo.get(key);
    let why = '';
    if (typeof key !== 'string') {
      why = 'not a file name';
    } else if (!key.startsWith(ROOT + '/')) {
      why = 'not inside ' + ROOT;
    } else if (key.length > MAX_PATH || key.includes('\0') ||
               key.slice(ROOT.length + 1).split('/').some((p) => p === '' || p === '.' || p === '..' || p.length > MAX_NAME)) {
      why = 'not a plain path inside ' + ROOT;
    } else if (!value || typeof value !== 'object' || !(value.timestamp instanceof Date) || isNaN(value.timestamp)) {
      why = 'no time stamp';
    } else if (typeof value.mode !== 'number') {
      why = 'neither a file nor a folder';
    } else if ((value.mode & S_IFMT) === S_IFDIR) {
      if ((value.mode & 0o700) !== 0o700) why = 'a folder the game cannot use';
    } else if ((value.mode & S_IFMT) === S_IFREG) {
      if ((value.mode & 0o600) !== 0o600) why = 'a file the game cannot read and write';
      else if (!ArrayBuffer.isView(value.contents) || value.contents.BYTES_PER_ELEMENT !== 1) why = 'a file without its bytes';
      else if (value.contents.byteLength > MAX_FILE) why = 'a file over 64 MiB';
    } else {
      why = 'neither a file nor a folder';
    }
    if (!why) {
      const folder = key.slice(0, key.lastIndexOf('/'));
      if (folder !== ROOT) {
        const parent = records.get(folder);
        if (!parent) why = 'its folder is not stored';
        else if ((parent.mode & S_IFMT) !== S_IFDIR) why = 'its folder is not a folder';
        else if (recordProblem(folder, parent, records, memo)) why = 'its folder is left out';
      }
    }
    memo.set(key, why);
    return why;
  }

  // `done(err)` once the bad records are gone (one transaction: all of it or nothing).
  function checkStoredRecords(idbfs, done) {
    idbfs.getDB(ROOT, (err, db) => {
      if (err) return done(err);
      let tx;
      try {
        tx = db.transaction([idbfs.DB_STORE_NAME], 'readwrite');
      } catch (e) {
        return done(e);
      }
      let failed = false;
      const fail = (e) => { if (!failed) { failed = true; done(e); } };
      tx.onerror = (e) => fail(e.target.error || tx.error || 'transaction failed');
      tx.onabort = () => fail(tx.error || 'transaction aborted');
      tx.oncomplete = () => { if (!failed) done(null); };
      const store = tx.objectStore(idbfs.DB_STORE_NAME);
      const records = new Map();
      const odd = [];  // keys that are no text: never looked up as a folder
      store.openCursor().onsuccess = (e) => {
        const cursor = e.target.result;
        if (cursor) {
          if (typeof cursor.primaryKey === 'string') records.set(cursor.primaryKey, cursor.value);
          else odd.push(cursor.primaryKey);
          cursor.continue();
          return;
        }
        const memo = new Map();
        const removed = [];
        for (const key of odd) removed.push([key, recordProblem(key, null, records, memo)]);
        for (const [key, value] of records) {
          const why = recordProblem(key, value, records, memo);
          if (why) removed.push([key, why]);
        }
        removed.forEach(([key, why], i) => {
          store.delete(key);
          if (i < MAX_TOLD) console.warn('storage: left out and removed the stored record ' + shown(String(key)) + ' (' + why + ')');
        });
        if (removed.length > MAX_TOLD) console.warn('storage: left out and removed ' + removed.length + ' stored records in all');
        const sound = (key) => records.has(key) && !memo.get(key);
        const isFolder = (key) => sound(key) && (records.get(key).mode & S_IFMT) === S_IFDIR;
        const tree = (top) => [...records.keys()].filter((k) => (k === top || k.startsWith(top + '/')) && sound(k));
        if (isFolder(STORE + '.tmp')) {
          for (const k of tree(STORE + '.tmp')) store.delete(k);
          console.warn('storage: ' + STORE + '.tmp is a folder; removed');
        }
        if (isFolder(STORE)) {
          // What was set aside before makes way, as a rename over it would.
          const aside = STORE + '.bad';
          for (const k of tree(aside)) store.delete(k);
          for (const k of tree(STORE)) {
            store.put(records.get(k), aside + k.slice(STORE.length));
            store.delete(k);
          }
          console.warn('storage: preferences ' + STORE + ' are unusable (a folder); moved to ' + aside + ' and starting empty');
        }
      };
    });
  }
  let syncing = false, again = false;
  const M = {
    canvas: canvas,
    arguments: args,
    apPageSize: pageSize,
    apSyncs: 0,
    apStorageIdle: true,
    apAssetsComplete: false,
    print: (t) => console.log(t),
    printErr: (t) => console.log(t),
    setStatus: () => {},
    apShowError: showError,
    onAbort: (what) => {
      console.error('game stopped: ' + what);
      showError('The game stopped because of an error. Reloading the page starts it again.');
    },
    preRun: [function () {
      const FS = M.FS;
      // The first package's files are in /assets before the game starts.
      M.addRunDependency('ap-first-package');
      packages.first.then((buffer) => {
        packages.install('first', buffer);
        M.removeRunDependency('ap-first-package');
      }, () => {});
      FS.mkdir('/data');
      if (typeof indexedDB === 'undefined' || !indexedDB) {
        storageOk = false;
        console.warn('storage: this browser gives no IndexedDB (private mode?); settings last for this session');
        return;
      }
      const idbfs = M.IDBFS || IDBFS;
      FS.mount(idbfs, {}, '/data');
      M.addRunDependency('ap-storage');
      const refused = (err) => {
        storageOk = false;
        console.warn('storage: IndexedDB refused (' + err + '); settings last for this session');
        M.removeRunDependency('ap-storage');
      };
      checkStoredRecords(idbfs, (err) => {
        if (err) return refused(err);
        FS.syncfs(true, (err) => {
          if (err) return refused(err);
          M.removeRunDependency('ap-storage');
        });
      });
    }],
    onRuntimeInitialized: () => {
      started = true;
      statusBox.hidden = true;
      packages.begin();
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

  // --- The page as an app: offline, full screen, awake, in the game's language -------------
  // The service worker (sw.js) keeps one version of the site whole. A version that finished
  // installing while an older one ran takes over at the next start, before any file of the
  // game is loaded: the page asks it, it takes over, the page starts again from it. The
  // worker is registered a few seconds after the game is past its downloads, so a first visit
  // fetches what the home scene needs first.
  const workers = !!navigator.serviceWorker && window.isSecureContext;
  // The manifest and the icons are linked once the version in force is settled: a request the
  // browser makes for them while a new version takes over would hold up its activation.
  function linkAppFiles() {
    // (The page names an empty icon until then, or the browser would ask for /favicon.ico.)
    const icon = document.getElementById('icon');
    if (icon) icon.remove();
    for (const [rel, href, more] of [['manifest', 'manifest.webmanifest', {}],
                                     ['icon', 'icon-192.png', { type: 'image/png', sizes: '192x192' }],
                                     ['apple-touch-icon', 'icon-192.png', {}]]) {
      const link = Object.assign(document.createElement('link'), { rel, href }, more);
      document.head.appendChild(link);
    }
  }
  function startVersionInForce(start) {
    const go = () => { linkAppFiles(); start(); };
    if (!workers) {
      console.info('offline: ' + (window.isSecureContext ? 'this browser has no service workers'
        : 'the page is not served over https or from this machine') + '; the game needs the network each time');
      return go();
    }
    let started = false;
    const goOnce = () => { if (!started) { started = true; go(); } };
    navigator.serviceWorker.getRegistration().then((reg) => {
      if (!reg || !reg.waiting || !navigator.serviceWorker.controller) return goOnce();
      const channel = new MessageChannel();
      let answered = false;
      const asked = performance.now();
      // Whenever it takes over (the answer may come after it did, or the game may have started
      // already), the page starts again from it.
      navigator.serviceWorker.addEventListener('controllerchange', () => {
        console.info('offline: the new version took over in ' + Math.round(performance.now() - asked) + ' ms');
        location.reload();
      });
      channel.port1.onmessage = (e) => {
        answered = true;
        if (!e.data || !e.data.taking) {
          console.info('offline: a new version waits (' + ((e.data && e.data.why) || 'no answer') + '); it starts next time');
          return goOnce();
        }
        console.info('offline: version ' + e.data.version + ' takes over; starting again from it');
        setTimeout(() => {
          if (!started) console.info('offline: the new version is slow to take over; starting as it stands');
          goOnce();
        }, 20000);
      };
      reg.waiting.postMessage({ op: 'take over' }, [channel.port2]);
      setTimeout(() => {
        if (answered) return;
        console.info('offline: the new version did not answer; it starts next time');
        goOnce();
      }, 3000);
    }, (e) => {
      console.info('offline: cannot read the service worker (' + e + ')');
      goOnce();
    });
  }
  // On a first visit (no version in force) the page leaves the packages it downloaded in the
  // cache "animal-puzzle-page" just before it registers the worker: the worker's install takes
  // each one whose bytes are its version's instead of downloading it again (the server may
  // forbid the browser's HTTP cache), and keeps of the language packages only those the page
  // downloaded (the language played). The install empties that cache, as does a refusal here.
  const PAGE_CACHE = 'animal-puzzle-page';
  async function leavePackagesForWorker() {
    const held = packages.takeHeld();
    if (navigator.serviceWorker.controller || typeof caches === 'undefined') return;
    const reg = await navigator.serviceWorker.getRegistration();
    if (reg && reg.active) return;
    const cache = await caches.open(PAGE_CACHE);
    for (const [url, buffer] of held)
      await cache.put(new URL(url, document.baseURI).href,
                      new Response(buffer, { headers: { 'Content-Type': 'application/octet-stream' } }));
  }
  let registered = false;
  function registerWhenSettled() {
    if (!workers) packages.takeHeld();  // nothing to hand over
    if (!workers || registered) return;
    if (M.apAssetsComplete === false) { setTimeout(registerWhenSettled, 500); return; }
    registered = true;
    // Registering again is an update check: it needs the network, and without one it would only
    // fail (the version in force goes on serving the page).
    if (navigator.serviceWorker.controller && navigator.onLine === false) {
      console.info('offline: no network; the version in force plays, updates are looked for next time');
      return;
    }
    // A few seconds more: the worker's own downloads never compete with the game's.
    setTimeout(() => {
      leavePackagesForWorker().catch((e) => {
        console.info('offline: the downloaded packages could not be handed to the service worker (' + e + '); it downloads them itself');
      }).then(() => navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })).catch((e) => {
        console.warn('offline: the service worker was refused (' + e + '); the game needs the network each time');
        if (typeof caches !== 'undefined') caches.delete(PAGE_CACHE).catch(() => {});
      });
    }, 3000);
  }

  // Full screen on the first tap where the browser allows it, landscape locked there.
  function lockLandscape() {
    if (!screen.orientation || typeof screen.orientation.lock !== 'function') {
      console.info('orientation: this browser cannot lock it; the game follows the screen');
      return;
    }
    screen.orientation.lock('landscape').catch((e) => {
      console.info('orientation: landscape refused (' + e.name + ': ' + e.message + '); the game follows the screen');
    });
  }
  function fullScreen() {
    const el = document.documentElement;
    if (document.fullscreenElement || matchMedia('(display-mode: fullscreen)').matches) return lockLandscape();
    if (!document.fullscreenEnabled || typeof el.requestFullscreen !== 'function') {
      console.info('full screen: this browser does not offer it here; playing in the page');
      return;
    }
    let asked;
    try {
      asked = el.requestFullscreen({ navigationUI: 'hide' });
    } catch (e) {
      asked = Promise.reject(e);
    }
    Promise.resolve(asked).then(lockLandscape, (e) => {
      console.info('full screen: refused (' + e.name + ': ' + e.message + '); playing in the page');
    });
  }
  const firstTap = () => {
    window.removeEventListener('pointerup', firstTap, true);
    fullScreen();
  };
  window.addEventListener('pointerup', firstTap, true);

  // The screen stays on while a puzzle (and its celebration) is on screen; the menus and a
  // hidden page let it go.
  const PLAYING = new Set(['MainScene', 'EasyMode', 'HardMode']);
  let playing = false, wakeLock = null, askingWake = false;
  function keepAwake() {
    const want = playing && document.visibilityState === 'visible';
    if (!want) {
      if (wakeLock) {
        const held = wakeLock;
        wakeLock = null;
        held.release().catch(() => {});
      }
      return;
    }
    if (wakeLock || askingWake) return;
    if (!navigator.wakeLock || typeof navigator.wakeLock.request !== 'function') {
      console.info('wake lock: this browser has none; the screen may dim during a puzzle');
      playing = false;
      return;
    }
    askingWake = true;
    navigator.wakeLock.request('screen').then((held) => {
      askingWake = false;
      wakeLock = held;
      held.addEventListener('release', () => { if (wakeLock === held) wakeLock = null; });
      keepAwake();  // the puzzle may have ended, or the page been hidden, while it was asked
    }, (e) => {
      askingWake = false;
      console.info('wake lock: refused (' + e.name + ': ' + e.message + '); the screen may dim during a puzzle');
    });
  }
  document.addEventListener('visibilitychange', keepAwake);

  // The program tells the page each new scene and the string table it shows.
  const LANG_OF_TABLE = { kr: 'ko', sp: 'es', tk: 'tr', cn: 'zh', jp: 'ja', ge: 'de' };
  M.apSceneChanged = (scene, table) => {
    if (table) document.documentElement.lang = LANG_OF_TABLE[table] || table;
    M.apScene = scene;
    playing = PLAYING.has(scene);
    keepAwake();
    if (scene !== 'LoadScene') registerWhenSettled();
  };

  // The game's files come in packages (packages.json, written by tools/web/package_assets.py):
  // "first" (what the loading scene draws) before the game starts, the manifest's "start"
  // packages (the home scene's) as soon as it runs, while the loading scene shows, then, from
  // the home scene's first frame on, the others one at a time in the manifest's order while
  // the child is in the menus: every package but the language ones, and of those only what
  // the game asks for (the language it plays). A scene
  // the game is about to open asks for its packages "now" (Module.apNeedPackages): they go to
  // the front, and a download that scene does not need gives way (it starts again later). A
  // package that cannot be downloaded is said on the console; the game goes on without its
  // files (each missing picture or sound is logged where it is used) and asks again next time.
  // Module.apAssetsComplete: nothing left to fetch.
  const packages = (() => {
    const WAITING = 0, IN = 1, FAILED = 2;
    const state = new Map();  // name -> WAITING / IN / FAILED
    const byFile = new Map();  // asset path -> package name
    const urgent = [], background = [];
    let manifest = null, current = null, arrived = 0, backgroundOn = false;
    const languageSpecific = (name) => /^(?:font|voice)-/.test(name);
    // The downloaded packages' bytes (the files in /assets are views of them, so this costs no
    // memory) until the offline part hands them to the service worker's install.
    let held = new Map();  // url -> ArrayBuffer

    function download(name, onBytes) {
      const entry = manifest.packages[name];
      const controller = new AbortController();
      const promise = fetch(entry.url, { signal: controller.signal }).then(async (r) => {
        if (!r.ok) throw new Error('HTTP status ' + r.status);
        if (!r.body || !r.body.getReader) {
          const whole = await r.arrayBuffer();
          if (whole.byteLength !== entry.bytes) throw new Error(whole.byteLength + ' of ' + entry.bytes + ' bytes');
          return whole;
        }
        const reader = r.body.getReader();
        const buffer = new Uint8Array(entry.bytes);
        let at = 0;
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          if (at + value.length > buffer.length) throw new Error('longer than the ' + entry.bytes + ' bytes listed');
          buffer.set(value, at);
          at += value.length;
          if (onBytes) onBytes(at, entry.bytes);
        }
        if (at !== entry.bytes) throw new Error(at + ' of ' + entry.bytes + ' bytes');
        return buffer.buffer;
      });
      return { promise, abort: () => controller.abort() };
    }

    function install(name, buffer) {
      const FS = M.FS;
      for (const [file, offset, length] of manifest.packages[name].files) {
        const full = '/assets/' + file;
        FS.mkdirTree(full.slice(0, full.lastIndexOf('/')));
        FS.writeFile(full, new Uint8Array(buffer, offset, length), { canOwn: true });
      }
      state.set(name, IN);
      arrived++;
      if (held) held.set(manifest.packages[name].url, buffer);
    }

    function settle() {
      M.apAssetsComplete = backgroundOn && !current && !urgent.some((n) => state.get(n) === WAITING) &&
        !background.some((n) => state.get(n) === WAITING);
    }

    function pump() {
      if (current || !started) return settle();
      const next = urgent.find((n) => state.get(n) === WAITING) ||
        (backgroundOn ? background.find((n) => state.get(n) === WAITING) : undefined);
      if (!next) return settle();
      const job = download(next);
      current = { name: next, abort: job.abort, aborted: false };
      M.apAssetsComplete = false;
      const mine = current;
      job.promise.then((buffer) => {
        if (current === mine) current = null;
        install(next, buffer);
        console.log('assets: ' + next + ' is in');
      }, (err) => {
        if (current === mine) current = null;
        if (mine.aborted) return;
        state.set(next, FAILED);
        console.warn('assets: the package ' + next + ' could not be downloaded (' + (err && err.message || err) +
          '); the game goes on without its files');
      }).then(pump);
    }

    // The page's first download: the manifest, then the first package (its progress shown);
    // asked for once the version of the site in force is settled (startVersionInForce).
    let first = null;
    function fetchFirst() {
      first = fetch('packages.json').then((r) => {
        if (!r.ok) throw new Error('packages.json: HTTP status ' + r.status);
        return r.json();
      }).then((m) => {
        if (!m || !m.packages || !m.packages.first || !Array.isArray(m.order)) throw new Error('packages.json lists no first package');
        manifest = m;
        for (const name of m.order) {
          state.set(name, WAITING);
          for (const [file] of m.packages[name].files) byFile.set(file, name);
          if (name !== 'first' && !languageSpecific(name)) background.push(name);
        }
        return download('first', (at, total) => { progress.value = at / total; }).promise;
      });
      first.catch((err) => {
        console.warn('loading failed: ' + (err && err.message || err));
        showError('Could not download the game (' + (err && err.message || 'network error') + '). Check the connection and reload the page.');
      });
      return first;
    }

    // For the game (web/ScenePackages.cpp): the package holding an asset ('' for none), the
    // packages of a list of package names and asset paths, a package's state (0 coming, 1 in,
    // 2 failed), how many have arrived, and asking for packages now or in the background.
    M.apPackageOf = (file) => byFile.get(file) || '';
    M.apPackagesFor = (items) => [...new Set(items.map((i) => (state.has(i) ? i : byFile.get(i))).filter(Boolean))];
    M.apPackageState = (name) => (state.has(name) ? state.get(name) : FAILED);
    M.apPackagesArrived = () => arrived;
    // The home scene shows: the background downloads begin.
    M.apStartBackground = () => {
      backgroundOn = true;
      pump();
    };
    M.apNeedPackages = (names, now) => {
      if (now) urgent.length = 0;  // the scene the child waits for now is the one that counts
      for (const name of names) {
        if (!state.has(name)) {
          console.warn('assets: no package ' + JSON.stringify(name));
          continue;
        }
        if (now && state.get(name) === FAILED) state.set(name, WAITING);  // asked again: one more try
        const list = now ? urgent : background;
        if (state.get(name) === WAITING && !list.includes(name)) list.push(name);
      }
      if (!now) {
        const rank = (n) => manifest.order.indexOf(n);
        background.sort((a, b) => rank(a) - rank(b));
      }
      if (now && current && !urgent.includes(current.name)) {
        current.aborted = true;
        current.abort();
        current = null;
      }
      pump();
    };
    // The game runs: the manifest's "start" packages (the home scene's) come now.
    const begin = () => M.apNeedPackages(Array.isArray(manifest.start) ? manifest.start : [], true);
    const takeHeld = () => {
      const out = held ? [...held] : [];
      held = null;
      return out;
    };
    return { get first() { return first; }, fetchFirst, install, begin, takeHeld };
  })();

  // Browsers start audio only after a gesture: SDL's audio asks the runtime to resume its
  // context on the first click, touch or key (tests/web/run.mjs load checks it).

  // The back button: one history entry of our own, given back each time it is used.
  history.pushState({ game: 1 }, '');
  window.addEventListener('popstate', () => {
    if (M._ap_web_back) M._ap_web_back();
    history.pushState({ game: 1 }, '');
  });

  // A download that fails before the game starts ends in an exception from the loader: say so
  // on the page.
  let started = false;
  window.addEventListener('error', (e) => {
    if (started) return;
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
  startVersionInForce(() => {
    packages.fetchFirst();
    load('animal-puzzle.js', () => {});
  });
})();
