// v3web.js -- the page's side of the browser backend (web_backend.cpp,
// web_synth.cpp), run inside the program's module before it starts.
//
// The page's address gives the program's arguments (?args=..., words
// separated by spaces) and an optional script (&script=URL, fetched into the
// working folder as script.txt). The working folder lives in the browser's
// IndexedDB: seeded once from the data set preloaded at /seed, written back
// after every file the program finishes writing. window.v3maped gives tests
// and automation the exit status and the files.

var V3_HOME = '/v3maped';
var V3_SEED = '/seed';

Module.v3web = (function () {
    'use strict';
    var SCREEN_W = 320, SCREEN_H = 200;
    var params = new URLSearchParams(typeof location !== 'undefined' ? location.search : '');
    var page = {
        canvas: null,
        ctx: null,
        noAspect: false,
        shotsDir: '.',
        events: [],
        wake: null,
        timer: 0,
        mouseX: -1, mouseY: -1,
        insideX: SCREEN_W / 2, insideY: SCREEN_H / 2,
        buttons: 0,
        swallowed: {},
        listeners: [],
        audio: null,
        synth: null,
        lastMap: '', lastTiles: '',
        syncChain: Promise.resolve(),
        syncTimer: 0,
        syncsPending: 0,
    };

    function el(id) { return typeof document !== 'undefined' ? document.getElementById(id) : null; }
    function say(text) {
        var line = el('v3-status');
        if (line) line.textContent = text;
    }

    // ---------------------------------------------------------- arguments

    if (!Module.arguments) {
        Module.arguments = (params.get('args') || '').split(' ').filter(function (w) { return w; });
    }
    Module.noInitialRun = true;
    Module.stdin = function () { return null; }; // the console's keys come from the page
    var output = [];
    var shown = 0; // pictures drawn into the canvas
    var presented = 0; // pictures shown, the unchanged ones too: the frames
    var firstGraphics = null; // when the first graphics picture was drawn (ms since the page's start)
    function printLine(text) {
        output.push(text);
        var pre = el('v3-console');
        if (pre) pre.textContent += text + '\n';
    }
    Module.print = function (text) { printLine(text); console.log(text); };
    Module.printErr = function (text) { printLine(text); console.warn(text); };

    // ---------------------------------------------------------- keys

    // KeyboardEvent.code to PC set-1 scan codes; the second element marks the
    // keys that send E0h first.
    var KEY_TABLE = (function () {
        var t = {};
        function run(names, first) {
            names.split(' ').forEach(function (n, i) { t[n] = [first + i, false]; });
        }
        run('Escape Digit1 Digit2 Digit3 Digit4 Digit5 Digit6 Digit7 Digit8 Digit9 Digit0 ' +
            'Minus Equal Backspace Tab KeyQ KeyW KeyE KeyR KeyT KeyY KeyU KeyI KeyO KeyP ' +
            'BracketLeft BracketRight Enter ControlLeft KeyA KeyS KeyD KeyF KeyG KeyH KeyJ ' +
            'KeyK KeyL Semicolon Quote Backquote ShiftLeft Backslash KeyZ KeyX KeyC KeyV ' +
            'KeyB KeyN KeyM Comma Period Slash ShiftRight NumpadMultiply AltLeft Space ' +
            'CapsLock F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 NumLock ScrollLock Numpad7 Numpad8 ' +
            'Numpad9 NumpadSubtract Numpad4 Numpad5 Numpad6 NumpadAdd Numpad1 Numpad2 ' +
            'Numpad3 Numpad0 NumpadDecimal', 0x01);
        t.IntlBackslash = [0x56, false];
        t.F11 = [0x57, false];
        t.F12 = [0x58, false];
        t.KanaMode = [0x70, false];
        t.IntlRo = [0x73, false];
        t.Convert = [0x79, false];
        t.NonConvert = [0x7B, false];
        t.IntlYen = [0x7D, false];
        var ext = {
            NumpadEnter: 0x1C, ControlRight: 0x1D, NumpadDivide: 0x35, PrintScreen: 0x37,
            AltRight: 0x38, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B,
            ArrowRight: 0x4D, End: 0x4F, ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52,
            Delete: 0x53, MetaLeft: 0x5B, MetaRight: 0x5C, ContextMenu: 0x5D,
        };
        Object.keys(ext).forEach(function (n) { t[n] = [ext[n], true]; });
        return t;
    })();

    function keyEvent(e, down) {
        var code = e.code;
        if (!down && page.swallowed[code]) {
            delete page.swallowed[code];
            e.preventDefault();
            return;
        }
        if (down) {
            // The window's own keys never reach the program, release included.
            var altEnter = (code === 'Enter' || code === 'NumpadEnter') && e.altKey;
            var ctrlF5 = code === 'F5' && e.ctrlKey;
            if (altEnter || ctrlF5) {
                e.preventDefault();
                var again = page.swallowed[code];
                page.swallowed[code] = true;
                if (again) return;
                if (altEnter) toggleFullscreen();
                else push([6]);
                return;
            }
            if (page.swallowed[code]) { e.preventDefault(); return; }
        }
        var pc = KEY_TABLE[code] || [0, false];
        var altGr = e.getModifierState && e.getModifierState('AltGraph');
        var ctrl = e.ctrlKey && !altGr, alt = e.altKey && !altGr;
        var ch = 0;
        if (down && e.key && [...e.key].length === 1 && !ctrl && !alt) ch = e.key.codePointAt(0);
        if (pc[0] === 0 && ch === 0) return; // a key the PC lacks counts only when it types
        e.preventDefault();
        push([1, pc[0], pc[1] ? 1 : 0, down ? 1 : 0, e.shiftKey ? 1 : 0, ctrl ? 1 : 0,
            alt ? 1 : 0, ch]);
        resumeAudio();
    }

    // ---------------------------------------------------------- mouse

    function onEdge(x, y) { return x === 0 || y === 0 || x === SCREEN_W - 1 || y === SCREEN_H - 1; }

    // Page coordinates to screen pixels; outside the picture a position holds
    // the nearest edge, so pushing the pointer out through a side scrolls.
    function mouseAt(clientX, clientY) {
        var r = page.canvas.getBoundingClientRect();
        if (r.width <= 0 || r.height <= 0) return;
        var x = Math.floor((clientX - r.left) * SCREEN_W / r.width);
        var y = Math.floor((clientY - r.top) * SCREEN_H / r.height);
        x = Math.max(0, Math.min(SCREEN_W - 1, x));
        y = Math.max(0, Math.min(SCREEN_H - 1, y));
        if (x === page.mouseX && y === page.mouseY) return;
        page.mouseX = x;
        page.mouseY = y;
        if (!onEdge(x, y)) { page.insideX = x; page.insideY = y; }
        push([2, x, y]);
    }

    var BUTTONS = [0, 2, 1]; // the browser's left, middle, right to ours

    function listen(target, type, fn, options) {
        target.addEventListener(type, fn, options);
        page.listeners.push([target, type, fn, options]);
    }

    function attachInput() {
        var c = page.canvas;
        if (!c.hasAttribute('tabindex')) c.setAttribute('tabindex', '0');
        listen(c, 'keydown', function (e) { keyEvent(e, true); });
        listen(c, 'keyup', function (e) { keyEvent(e, false); });
        listen(document, 'pointermove', function (e) {
            if (page.canvas) mouseAt(e.clientX, e.clientY);
        });
        listen(c, 'pointerdown', function (e) {
            var b = BUTTONS[e.button];
            e.preventDefault();
            c.focus();
            resumeAudio();
            if (b === undefined) return;
            try { c.setPointerCapture(e.pointerId); } catch (err) { /* not a real pointer */ }
            mouseAt(e.clientX, e.clientY);
            if (!(page.buttons & (1 << b))) {
                page.buttons |= 1 << b;
                push([3, b, 1]);
            }
        });
        listen(c, 'pointerup', function (e) {
            var b = BUTTONS[e.button];
            if (b === undefined) return;
            mouseAt(e.clientX, e.clientY);
            if (page.buttons & (1 << b)) {
                page.buttons &= ~(1 << b);
                push([3, b, 0]);
            }
        });
        listen(c, 'contextmenu', function (e) { e.preventDefault(); });
        listen(window, 'blur', focusLost);
        listen(c, 'blur', focusLost);
        listen(window, 'resize', fit);
        listen(document, 'fullscreenchange', fit);
        c.focus();
    }

    // Held buttons and keys are let go, and a position on an edge goes back
    // inside, so the view stops scrolling.
    function focusLost() {
        if (page.mouseX >= 0 && onEdge(page.mouseX, page.mouseY)) {
            page.mouseX = page.insideX;
            page.mouseY = page.insideY;
            push([2, page.insideX, page.insideY]);
        }
        page.buttons = 0;
        page.swallowed = {};
        push([5]);
    }

    var turns = [], channel = null;
    function nextTurn(fn) {
        if (typeof MessageChannel === 'undefined') { setTimeout(fn, 0); return; }
        if (!channel) {
            channel = new MessageChannel();
            channel.port1.onmessage = function () { turns.shift()(); };
        }
        turns.push(fn);
        channel.port2.postMessage(0);
    }

    function push(fields) {
        page.events.push(fields);
        if (page.wake) {
            var wake = page.wake;
            page.wake = null;
            clearTimeout(page.timer);
            wake();
        }
    }

    // ---------------------------------------------------------- picture

    // The picture at 4:3 (8:5 with --no-aspect), as large as fits, scaled
    // without blur.
    function fit() {
        var c = page.canvas;
        if (!c) return;
        var box = c.parentElement || document.body;
        var full = document.fullscreenElement === box;
        var availW = full ? window.innerWidth : box.clientWidth || window.innerWidth;
        var availH = full ? window.innerHeight
            : Math.max(200, window.innerHeight - c.getBoundingClientRect().top - 8);
        var aspect = page.noAspect ? SCREEN_W / SCREEN_H : 4 / 3;
        var w = Math.min(availW, availH * aspect);
        // Whole multiples of the picture when there is room for one.
        if (!full && w >= SCREEN_W) w = Math.floor(w / SCREEN_W) * SCREEN_W;
        c.style.width = Math.floor(w) + 'px';
        c.style.height = Math.floor(w / aspect) + 'px';
    }

    function toggleFullscreen() {
        var box = page.canvas.parentElement || page.canvas;
        if (document.fullscreenElement) document.exitFullscreen();
        else if (box.requestFullscreen) box.requestFullscreen().catch(function () {});
    }

    // ---------------------------------------------------------- audio

    var RING_SECONDS = 0.5, HIGH_SECONDS = 0.15, LOW_SECONDS = 0.05;

    function audioRate() {
        var AC = typeof window !== 'undefined' && (window.AudioContext || window.webkitAudioContext);
        if (!AC) return 0;
        if (page.audio) return page.audio.ctx.sampleRate;
        var ctx;
        try { ctx = new AC({ latencyHint: 'interactive' }); } catch (err) { return 0; }
        var size = Math.ceil(ctx.sampleRate * RING_SECONDS);
        var a = {
            ctx: ctx,
            left: new Float32Array(size), right: new Float32Array(size),
            read: 0, fill: 0,
        };
        a.node = ctx.createScriptProcessor(1024, 0, 2);
        a.node.onaudioprocess = function (ev) {
            var l = ev.outputBuffer.getChannelData(0), r = ev.outputBuffer.getChannelData(1);
            var n = Math.min(l.length, a.fill);
            for (var i = 0; i < n; i++) {
                l[i] = a.left[a.read];
                r[i] = a.right[a.read];
                a.read = (a.read + 1) % size;
            }
            a.fill -= n;
            l.fill(0, n);
            r.fill(0, n);
        };
        a.analyser = ctx.createAnalyser();
        a.analyser.fftSize = 2048;
        a.node.connect(a.analyser);
        a.analyser.connect(ctx.destination);
        page.audio = a;
        return ctx.sampleRate;
    }

    // Browsers hold sound back until the page's first click or key.
    function resumeAudio() {
        var a = page.audio;
        if (a && a.ctx.state !== 'running') a.ctx.resume().catch(function () {});
    }

    function audioPush(index16, frames) {
        var a = page.audio;
        if (!a || a.ctx.state !== 'running') return; // nothing plays yet: dropped
        var size = a.left.length;
        if (a.fill > a.ctx.sampleRate * HIGH_SECONDS) { // the page fell behind: catch up
            var drop = a.fill - Math.floor(a.ctx.sampleRate * LOW_SECONDS);
            a.read = (a.read + drop) % size;
            a.fill -= drop;
        }
        var write = (a.read + a.fill) % size;
        for (var i = 0; i < frames && a.fill < size; i++) {
            a.left[write] = HEAP16[index16 + 2 * i] / 32768;
            a.right[write] = HEAP16[index16 + 2 * i + 1] / 32768;
            write = (write + 1) % size;
            a.fill++;
        }
    }

    // ---------------------------------------------------------- music

    var synthLoad = { state: 0, error: '', started: false, sfont: null };

    function loadScript(src) {
        return new Promise(function (resolve, reject) {
            var s = document.createElement('script');
            s.src = src;
            s.onload = resolve;
            s.onerror = function () { reject(new Error('cannot load ' + src)); };
            document.head.appendChild(s);
        });
    }

    // The synthesiser (FluidSynth for the web) and the General MIDI
    // soundfont, fetched beside the page.
    function startSynthLoad() {
        if (synthLoad.started) return;
        synthLoad.started = true;
        if (typeof document === 'undefined') {
            synthLoad.state = -1;
            synthLoad.error = 'no synthesiser outside a page';
            return;
        }
        var sf = fetch('TimGM6mb.sf2').then(function (r) {
            if (!r.ok) throw new Error('no soundfont beside the page (TimGM6mb.sf2)');
            return r.arrayBuffer();
        });
        loadScript('libfluidsynth.js')
            .then(function () { return loadScript('js-synthesizer.min.js'); })
            .then(function () { return JSSynth.waitForReady(); })
            .then(function () { return sf; })
            .then(function (bytes) { synthLoad.sfont = bytes; synthLoad.state = 1; })
            .catch(function (err) {
                synthLoad.error = 'music off: ' + err.message;
                synthLoad.state = -1;
            });
    }

    function synthState() { startSynthLoad(); return synthLoad.state; }

    function synthOpen(rate, polyphony, gain) {
        try {
            var s = new JSSynth.Synthesizer();
            s.init(rate, { initialGain: gain, polyphony: polyphony });
            var failed = false;
            s.loadSFont(synthLoad.sfont).catch(function () { failed = true; });
            // loadSFont does its work at once; its promise only reports it.
            if (failed) return false;
            page.synth = s;
            return true;
        } catch (err) {
            synthLoad.error = 'music off: ' + err.message;
            return false;
        }
    }

    function synthMessage(status, d1, d2) {
        var s = page.synth;
        if (!s) return;
        var ch = status & 15;
        switch (status & 0xF0) {
        case 0x80: s.midiNoteOff(ch, d1); break;
        case 0x90: s.midiNoteOn(ch, d1, d2); break;
        case 0xA0: s.midiKeyPressure(ch, d1, d2); break;
        case 0xB0: s.midiControl(ch, d1, d2); break;
        case 0xC0: s.midiProgramChange(ch, d1); break;
        case 0xD0: s.midiChannelPressure(ch, d1); break;
        case 0xE0: s.midiPitchBend(ch, d1 | (d2 << 7)); break;
        }
    }

    function synthRender(left, right, frames) {
        var l = HEAPF32.subarray(left, left + frames), r = HEAPF32.subarray(right, right + frames);
        if (page.synth) page.synth.render([l, r]);
        else { l.fill(0); r.fill(0); }
    }

    function synthClose() {
        if (page.synth) page.synth.close();
        page.synth = null;
    }

    // ---------------------------------------------------------- files

    function exists(path) {
        try { FS.stat(path); return true; } catch (err) { return false; }
    }

    function isDir(path) {
        try { return FS.isDir(FS.stat(path).mode); } catch (err) { return false; }
    }

    function copyTree(from, to) {
        if (!exists(to)) FS.mkdir(to);
        FS.readdir(from).forEach(function (name) {
            if (name === '.' || name === '..') return;
            var a = from + '/' + name, b = to + '/' + name;
            if (isDir(a)) copyTree(a, b);
            else FS.writeFile(b, FS.readFile(a));
        });
    }

    function resolve(path) {
        path = String(path).replace(/\\/g, '/');
        return path.charAt(0) === '/' ? path : FS.cwd() + '/' + path;
    }

    function syncNow() {
        page.syncsPending++;
        page.syncChain = page.syncChain.then(function () {
            return new Promise(function (done) {
                FS.syncfs(false, function (err) {
                    if (err) say('Saving into the browser\'s storage failed: ' + err);
                    page.syncsPending--;
                    done();
                });
            });
        });
        return page.syncChain;
    }

    // A file finished in the working folder reaches IndexedDB shortly after.
    function scheduleSync() {
        clearTimeout(page.syncTimer);
        page.syncTimer = setTimeout(syncNow, 50);
    }

    function watchFiles() {
        var open = FS.open, close = FS.close, rename = FS.rename, unlink = FS.unlink;
        FS.open = function (path) {
            var stream = open.apply(FS, arguments);
            var p = typeof path === 'string' ? path : stream.path || '';
            if (/\.vrw$/i.test(p) && !/(^|\/)shapes\.vrw$/i.test(p)) page.lastMap = stream.path;
            if (/(^|\/)(surface\.v00|shapes\.vrw)$/i.test(p)) page.lastTiles = stream.path;
            return stream;
        };
        FS.close = function (stream) {
            var wrote = (stream.flags & 3) !== 0;
            var r = close.apply(FS, arguments);
            if (wrote && String(stream.path).indexOf(V3_HOME) === 0) scheduleSync();
            return r;
        };
        FS.rename = function (from, to) {
            var r = rename.apply(FS, arguments);
            if (String(resolve(to)).indexOf(V3_HOME) === 0) scheduleSync();
            return r;
        };
        FS.unlink = function (path) {
            var r = unlink.apply(FS, arguments);
            if (String(resolve(path)).indexOf(V3_HOME) === 0) scheduleSync();
            return r;
        };
    }

    // The working folder from IndexedDB, seeded from the data set the first
    // time.
    function mountStorage() {
        FS.mkdir(V3_HOME);
        FS.mount(IDBFS, {}, V3_HOME);
        return new Promise(function (done) {
            FS.syncfs(true, function (err) {
                if (err) say('The browser\'s storage cannot be read (' + err + '): changes will not stay.');
                if (!exists(V3_HOME + '/.seeded') && isDir(V3_SEED)) {
                    copyTree(V3_SEED, V3_HOME);
                    FS.writeFile(V3_HOME + '/.seeded', '');
                    syncNow().then(done);
                } else {
                    done();
                }
            });
        });
    }

    function fetchScript() {
        var url = params.get('script');
        if (!url) return Promise.resolve();
        var target = new URL(url, location.href);
        if (target.origin !== location.origin)
            return Promise.reject(new Error('a script comes from this page\'s own site only'));
        return fetch(target.href).then(function (r) {
            if (!r.ok) throw new Error('cannot fetch the script ' + url + ' (' + r.status + ')');
            return r.arrayBuffer();
        }).then(function (bytes) {
            FS.writeFile(V3_HOME + '/script.txt', new Uint8Array(bytes));
        });
    }

    // ---------------------------------------------------------- downloads, uploads

    function download(name, bytes, type) {
        var url = URL.createObjectURL(new Blob([bytes], { type: type || 'application/octet-stream' }));
        var a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    }

    function baseName(path) { return String(path).split('/').pop(); }

    // The game folder as the configuration names it (relative to the working
    // folder), else game/.
    function gameDir() {
        var dir = 'game';
        try {
            var first = new TextDecoder().decode(FS.readFile(V3_HOME + '/v3maped.cfg')).split('\n')[0];
            first = first.replace(/\r$/, '').replace(/\\/g, '/').replace(/\/+$/, '');
            if (first && !/^[a-z]:/i.test(first)) dir = first;
        } catch (err) { /* no configuration yet */ }
        return dir.charAt(0) === '/' ? dir : V3_HOME + '/' + dir;
    }

    var CRC_TABLE = (function () {
        var t = new Uint32Array(256);
        for (var n = 0; n < 256; n++) {
            var c = n;
            for (var k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
            t[n] = c >>> 0;
        }
        return t;
    })();

    function crc32(bytes) {
        var c = 0xFFFFFFFF;
        for (var i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
        return (c ^ 0xFFFFFFFF) >>> 0;
    }

    // A zip archive of stored (uncompressed) files: [{name, bytes}].
    function zip(files) {
        var parts = [], central = [], offset = 0;
        function header(size) { var b = new DataView(new ArrayBuffer(size)); return b; }
        files.forEach(function (f) {
            var name = new TextEncoder().encode(f.name), crc = crc32(f.bytes);
            var h = header(30);
            h.setUint32(0, 0x04034b50, true);
            h.setUint16(4, 20, true);
            h.setUint32(14, crc, true);
            h.setUint32(18, f.bytes.length, true);
            h.setUint32(22, f.bytes.length, true);
            h.setUint16(26, name.length, true);
            parts.push(new Uint8Array(h.buffer), name, f.bytes);
            var c = header(46);
            c.setUint32(0, 0x02014b50, true);
            c.setUint16(4, 20, true);
            c.setUint16(6, 20, true);
            c.setUint32(16, crc, true);
            c.setUint32(20, f.bytes.length, true);
            c.setUint32(24, f.bytes.length, true);
            c.setUint16(28, name.length, true);
            c.setUint32(42, offset, true);
            central.push(new Uint8Array(c.buffer), name);
            offset += 30 + name.length + f.bytes.length;
        });
        var size = central.reduce(function (s, p) { return s + p.length; }, 0);
        var e = header(22);
        e.setUint32(0, 0x06054b50, true);
        e.setUint16(8, files.length, true);
        e.setUint16(10, files.length, true);
        e.setUint32(12, size, true);
        e.setUint32(16, offset, true);
        return new Blob(parts.concat(central, [new Uint8Array(e.buffer)]));
    }

    function listTree(dir, prefix, out) {
        FS.readdir(dir).forEach(function (name) {
            if (name === '.' || name === '..') return;
            var p = dir + '/' + name;
            if (isDir(p)) listTree(p, prefix + name + '/', out);
            else out.push({ name: prefix + name, bytes: FS.readFile(p) });
        });
        return out;
    }

    function downloadMap() {
        if (!page.lastMap || !exists(page.lastMap)) return say('No map has been loaded yet.');
        download(baseName(page.lastMap), FS.readFile(page.lastMap));
    }

    function downloadTiles() {
        var p = page.lastTiles && exists(page.lastTiles) ? page.lastTiles : '';
        if (!p) {
            var own = FS.readdir(V3_HOME).filter(function (n) { return /^surface\.v00$/i.test(n); })[0];
            if (own) p = V3_HOME + '/' + own;
        }
        if (!p) return say('The tile set is still the one in v3maped.ndb: save it ' +
            '(Save Tileset) to get a file to download.');
        download(baseName(p), FS.readFile(p));
    }

    function downloadGame() {
        var dir = gameDir();
        if (!isDir(dir)) return say('The game folder ' + dir + ' does not exist.');
        download(baseName(dir) + '.zip', zip(listTree(dir, baseName(dir) + '/', [])),
            'application/zip');
    }

    var MAP_BYTES = 4648, TILESET_BYTES = 30481, SHAPES_BYTES = 5120;

    // An uploaded file goes where the program reads it: a map or the game's
    // CGA shapes into the game folder, the tile set into the working folder.
    // The program reads a file's first bytes and takes what is missing as 0,
    // so any size up to its own is taken; only the name and a larger size
    // are refused.
    function checkUpload(name, size) {
        var lower = name.toLowerCase();
        if (!/^[a-z0-9_$~!#%&'()@^`{}-]{1,8}\.[a-z0-9_$~!#%&'()@^`{}-]{1,3}$/.test(lower))
            return 'is not a DOS 8.3 file name';
        if (lower === 'surface.v00') return size > TILESET_BYTES ? 'is larger than a tile set' : '';
        if (lower === 'shapes.vrw') return size > SHAPES_BYTES ? 'is larger than the CGA shapes' : '';
        if (/\.vrw$/.test(lower)) return size > MAP_BYTES ? 'is larger than a map' : '';
        return 'is neither a map (.vrw) nor the tile set (surface.v00)';
    }

    function upload(file) {
        file.arrayBuffer().then(function (buffer) {
            var bytes = new Uint8Array(buffer), lower = file.name.toLowerCase();
            var why = checkUpload(file.name, bytes.length);
            if (why) return say(file.name + ' ' + why + ': not taken.');
            var dir = lower === 'surface.v00' ? V3_HOME : gameDir();
            if (!isDir(dir)) FS.mkdir(dir);
            // Replaces the file of that name whatever its case.
            var same = FS.readdir(dir).filter(function (n) { return n.toLowerCase() === lower; })[0];
            var target = dir + '/' + (same || lower);
            FS.writeFile(target + '.up', bytes);
            FS.rename(target + '.up', target);
            syncNow();
            say(file.name + ' is in ' + target.replace(V3_HOME + '/', '') +
                (bytes.length < (lower === 'surface.v00' ? TILESET_BYTES : lower === 'shapes.vrw'
                    ? SHAPES_BYTES : MAP_BYTES) ? ' (shorter than usual: the rest reads as 0)' : '') +
                '; open it from the editor\'s menus.');
        });
    }

    // Forgets the working folder kept in IndexedDB: the next start copies
    // the data set afresh. The database goes once this page lets it go.
    function resetStorage() {
        if (!confirm('Forget every change kept in this browser (maps, tile set, configuration) ' +
                     'and start again from the data set?')) return;
        var request = indexedDB.deleteDatabase(V3_HOME);
        var again = function () { location.reload(); };
        request.onsuccess = request.onerror = request.onblocked = again;
    }

    function attachButtons() {
        var map = {
            'v3-download-map': downloadMap,
            'v3-download-tiles': downloadTiles,
            'v3-download-game': downloadGame,
            'v3-reset': resetStorage,
        };
        Object.keys(map).forEach(function (id) {
            var b = el(id);
            if (b) b.onclick = function () { map[id](); page.canvas && page.canvas.focus(); };
        });
        var input = el('v3-upload');
        if (input) input.onchange = function () {
            if (input.files && input.files[0]) upload(input.files[0]);
            input.value = '';
        };
    }

    function screenshotTaken() {
        var dir = resolve(page.shotsDir);
        var names = [];
        try { names = FS.readdir(dir).filter(function (n) { return /^v3shot-\d{4}\.png$/.test(n); }); }
        catch (err) { return; }
        names.sort();
        var last = names.pop();
        if (last) download(last, FS.readFile(dir + '/' + last), 'image/png');
    }

    // ---------------------------------------------------------- start and end

    // While the title shows edits not yet saved, closing or reloading the
    // tab asks first; the prompt is registered only for that time.
    var pageTitle = typeof document !== 'undefined' ? document.title : '';
    var unsavedPrompt = null;
    function setTitle(text) {
        if (typeof document === 'undefined') return;
        document.title = text ? text : pageTitle;
        askBeforeLeaving(text.charAt(0) === '*');
    }
    function askBeforeLeaving(ask) {
        if (ask && !unsavedPrompt) {
            unsavedPrompt = function (event) {
                event.preventDefault();
                event.returnValue = '';
                return '';
            };
            window.addEventListener('beforeunload', unsavedPrompt);
        } else if (!ask && unsavedPrompt) {
            window.removeEventListener('beforeunload', unsavedPrompt);
            unsavedPrompt = null;
        }
    }

    function ended(text, status) {
        askBeforeLeaving(false);
        var v = typeof window !== 'undefined' ? window.v3maped : null;
        if (v) v.status = status;
        var line = el('v3-ended');
        if (line) {
            line.hidden = false;
            var t = el('v3-ended-text');
            if (t) t.textContent = text;
        }
    }

    // For tests and automation; there from the page's start, its files once
    // the program's file system is up.
    if (typeof window !== 'undefined') {
        window.v3maped = {
            status: null,
            output: output,
            read: function (path) {
                try { return FS.readFile(resolve(path)); } catch (err) { return null; }
            },
            write: function (path, bytes) {
                var p = resolve(path);
                var parts = p.split('/'), dir = '';
                for (var i = 1; i < parts.length - 1; i++) {
                    dir += '/' + parts[i];
                    if (!exists(dir)) FS.mkdir(dir);
                }
                FS.writeFile(p, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
                scheduleSync();
            },
            // Resolves once what has been written is in IndexedDB.
            stored: function () {
                clearTimeout(page.syncTimer);
                return syncNow();
            },
            audio: function () { return page.audio; },
            shown: function () { return shown; },
            frames: function () { return presented; },
            firstFrameMs: function () { return firstGraphics; },
        };
    }
    // The program's waits (its own, and the C library's fsync, which waits
    // for IndexedDB) resume it from the browser's event loop; when it then
    // ends, the C library's exit unwinds it with ExitStatus, which is no
    // error of the page's: the end of the run is onExit's.
    function endsQuietly() {
        var handleSleep = Asyncify.handleSleep;
        Asyncify.handleSleep = function (startAsync) {
            return handleSleep(function (wakeUp) {
                startAsync(function (value) {
                    try {
                        wakeUp(value);
                    } catch (err) {
                        if (!(err instanceof ExitStatus) && err !== 'unwind') throw err;
                    }
                });
            });
        };
    }

    Module.onExit = function (status) {
        syncNow();
        ended(status === 0 ? 'V3MAPED has ended.' : 'V3MAPED has ended with status ' + status + '.',
            status);
    };
    Module.onAbort = function (what) {
        ended('V3MAPED stopped: ' + what, 'abort');
    };

    Module.onRuntimeInitialized = function () {
        endsQuietly();
        watchFiles();
        attachButtons();
        mountStorage().then(fetchScript).then(function () {
            FS.chdir(V3_HOME);
            say('');
            callMain(Module.arguments);
        }).catch(function (err) {
            say(err.message);
            ended('V3MAPED did not start: ' + err.message, 'abort');
        });
    };

    return {
        open: function (noAspect, shotsDir) {
            page.noAspect = noAspect;
            page.shotsDir = shotsDir;
            page.canvas = Module.canvas || el('v3-screen');
            if (!page.canvas) return;
            page.canvas.width = SCREEN_W;
            page.canvas.height = SCREEN_H;
            page.ctx = page.canvas.getContext('2d');
            attachInput();
            fit();
            setTimeout(startSynthLoad, 1000);
        },
        close: function () {
            page.listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2], l[3]); });
            page.listeners = [];
            if (page.audio) page.audio.ctx.close().catch(function () {});
            page.audio = null;
        },
        present: function (ptr, w, h) {
            var c = page.canvas;
            presented++;
            if (!c || !ptr) return;
            if (c.width !== w || c.height !== h) {
                c.width = w;
                c.height = h;
            }
            shown++;
            if (w === SCREEN_W && firstGraphics === null) firstGraphics = performance.now();
            page.ctx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.subarray(ptr, ptr + w * h * 4)), w, h), 0, 0);
        },
        takeEvent: function (index32) {
            var e = page.events.shift();
            if (!e) return 0;
            for (var i = 1; i < e.length; i++) HEAP32[index32 + i - 1] = e[i];
            return e[0];
        },
        sleep: function (ms, wakeUp) {
            // A turn without a wait goes through a message, which browsers do
            // not hold back as they do short timers.
            if (page.events.length || ms <= 0) { nextTurn(wakeUp); return; }
            page.wake = wakeUp;
            page.timer = setTimeout(function () {
                if (page.wake === wakeUp) page.wake = null;
                wakeUp();
            }, ms);
        },
        setTitle: setTitle,
        screenshotTaken: screenshotTaken,
        audioRate: audioRate,
        audioPush: audioPush,
        synthState: synthState,
        synthError: function () { return synthLoad.error; },
        synthOpen: synthOpen,
        synthMessage: synthMessage,
        synthRender: synthRender,
        synthClose: synthClose,
    };
})();
