// The editor in the page in real time, driven through the page's own input
// events: painting, the menus, saves that outlast a reload, downloads, and
// the sound in Web Audio.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { start, openPage, readFile, exitStatus, decodePng } from './harness.mjs';

let env;
before(async () => { env = await start(); });
after(async () => { if (env && env.stop) await env.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits for the editor's screen (past the opening zoom).
async function editorShown(page) {
    await page.waitForFunction(() => window.v3maped.status !== null || window.v3maped.shown() > 45,
        { polling: 50, timeout: 30000 });
    assert.equal(await page.evaluate(() => window.v3maped.status), null, 'the program runs');
    await sleep(200);
}

// Screen pixel (x, y) to the page's coordinates.
async function screenToPage(page) {
    const r = await page.$eval('#v3-screen', (c) => {
        const b = c.getBoundingClientRect();
        return [b.left, b.top, b.width, b.height];
    });
    return (x, y) => [r[0] + (x + 0.5) * r[2] / 320, r[1] + (y + 0.5) * r[3] / 200];
}

// A click as a hand makes it: the program sees the button held for a while.
async function click(page, at, x, y, button = 'left') {
    await page.mouse.move(...at(x, y));
    await sleep(60);
    await page.mouse.down({ button });
    await sleep(80);
    await page.mouse.up({ button });
    await sleep(120);
}

// The canvas's RGB at screen row y, columns x0..x1 (one sample per pixel).
async function canvasRow(page, y, x0, x1) {
    return page.$eval('#v3-screen', (c, y, x0, x1) => {
        const d = c.getContext('2d').getImageData(x0, y, x1 - x0 + 1, 1).data;
        const out = [];
        for (let i = 0; i < d.length; i += 4) out.push([d[i], d[i + 1], d[i + 2]]);
        return out;
    }, y, x0, x1);
}

// The loudest sample the page's analyser sees over a few reads.
async function loudness(page) {
    return page.evaluate(async () => {
        const a = window.v3maped.audio();
        if (!a) return -1;
        const buf = new Float32Array(a.analyser.fftSize);
        let most = 0;
        for (let i = 0; i < 10; i++) {
            a.analyser.getFloatTimeDomainData(buf);
            for (const v of buf) most = Math.max(most, Math.abs(v));
            await new Promise((r) => setTimeout(r, 30));
        }
        return most;
    });
}

test('a stroke painted with the mouse and saved from the menu shows, downloads and outlasts a reload', async (t) => {
    if (env.skip) return t.skip(env.skip);
    const { page, context, errors } = await openPage(env, '?args=-skip');
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'v3web-downloads-'));
    try {
        await editorShown(page);
        const original = await readFile(page, 'game/aldmere.vrw');
        const at = await screenToPage(page);
        const before = await canvasRow(page, 92, 116, 160);
        // Cells 43 to 45 of row 18 of the world map, with the current tile
        // (deep water), as in the host's documented example.
        await page.mouse.move(...at(120, 90));
        await sleep(60);
        await page.mouse.down({ button: 'right' });
        // Slow enough for a busy machine's frames to see every cell.
        for (let x = 124; x <= 152; x += 4) {
            await page.mouse.move(...at(x, 90));
            await sleep(50);
        }
        await page.mouse.up({ button: 'right' });
        await page.mouse.move(...at(200, 150));
        await sleep(200);
        const painted = await canvasRow(page, 92, 116, 160);
        const blue = (row) => row.filter(([r, g, b]) => b > r + 40 && b > g + 40).length;
        assert.ok(blue(painted) > blue(before) + 20, 'the stroke shows as water on the canvas');

        // Unsaved edits: the page's title says so, and a reload asks first
        // (declined here: the program runs on with its edits).
        assert.match(await page.title(), /^\*/);
        const asked = new Promise((resolve) => page.once('dialog', (d) => {
            resolve(d.type());
            d.dismiss();
        }));
        page.reload({ timeout: 3000 }).catch(() => {});
        assert.equal(await asked, 'beforeunload');
        assert.equal(await page.evaluate(() => window.v3maped.status), null, 'still running');

        await click(page, at, 10, 3); // File
        await click(page, at, 20, 24); // Save Map
        await page.evaluate(() => window.v3maped.stored());
        const saved = await readFile(page, 'game/aldmere.vrw');
        assert.equal(saved.length, original.length);
        assert.deepEqual([...saved.subarray(18 * 64 + 43, 18 * 64 + 46)], [0, 0, 0]);
        assert.ok(!saved.equals(original));

        const cdp = await page.createCDPSession();
        await cdp.send('Browser.setDownloadBehavior',
            { behavior: 'allow', downloadPath: downloads, browserContextId: context.id });
        await page.click('#v3-download-map');
        const file = path.join(downloads, 'aldmere.vrw');
        for (let i = 0; i < 100 && !fs.existsSync(file); i++) await sleep(50);
        assert.ok(fs.existsSync(file), 'the map was downloaded');
        assert.ok(fs.readFileSync(file).equals(saved), 'the download is the saved file');

        // Ctrl-F5: the capture of the screen as a download, never a key of
        // the program's.
        await page.keyboard.down('Control');
        await page.keyboard.press('F5');
        await page.keyboard.up('Control');
        const shots = () => fs.readdirSync(downloads).filter((n) => /^v3shot-\d{4}\.png$/.test(n));
        for (let i = 0; i < 100 && shots().length === 0; i++) await sleep(50);
        assert.equal(shots().length, 1, 'the screenshot was downloaded');
        const picture = decodePng(fs.readFileSync(path.join(downloads, shots()[0])));
        assert.deepEqual([picture.width, picture.height], [320, 200]);

        // Saved: nothing to ask about.
        assert.doesNotMatch(await page.title(), /^\*/);
        const dialogs = [];
        page.on('dialog', (d) => { dialogs.push(d.type()); d.accept(); });
        await page.reload();
        assert.deepEqual(dialogs, []);
        await editorShown(page);
        const again = await readFile(page, 'game/aldmere.vrw');
        assert.ok(again && again.equals(saved), 'the save is still there after a reload');
        assert.deepEqual(errors, []);
    } finally {
        await context.close();
        fs.rmSync(downloads, { recursive: true, force: true });
    }
});

test('a looping effect sounds in Web Audio until @ stops it; Ctrl-Q ends the run', async (t) => {
    if (env.skip) return t.skip(env.skip);
    const { page, context, errors } = await openPage(env, '?args=-skip');
    try {
        await editorShown(page);
        const at = await screenToPage(page);
        await click(page, at, 200, 150, 'left'); // the first gesture lets sound start
        await page.waitForFunction(() => window.v3maped.audio().ctx.state === 'running',
            { timeout: 5000 });
        await page.keyboard.press('r');
        await page.keyboard.press('4'); // "WATER", looping
        await sleep(400);
        assert.ok(await loudness(page) > 0.01, 'the effect is heard');
        await page.keyboard.press('@');
        await sleep(400);
        assert.ok(await loudness(page) < 0.0005, 'silence after @');

        // Ctrl-Q ends the program, and the page says so with a way to start again.
        await page.keyboard.down('Control');
        await page.keyboard.press('KeyQ');
        await page.keyboard.up('Control');
        assert.equal(await exitStatus(page, 10000), 0);
        assert.equal(await page.$eval('#v3-ended', (e) => e.hidden), false);
        assert.deepEqual(errors, []);
    } finally {
        await context.close();
    }
});

test('music plays through the web synthesiser', async (t) => {
    if (env.skip) return t.skip(env.skip);
    const { page, context } = await openPage(env, '?args=-skip');
    try {
        await editorShown(page);
        // Sound effects off, music on a General MIDI device.
        await page.evaluate(() => {
            window.v3maped.write('v3maped.cfg', new TextEncoder().encode('game\\\nno\ngenmidi.adv\n10\n'));
            return window.v3maped.stored();
        });
        await page.goto(env.url + 'index.html?args=' + encodeURIComponent('-skip --sb=none'));
        await editorShown(page);
        const at = await screenToPage(page);
        await click(page, at, 200, 150, 'left');
        await page.waitForFunction(() => window.v3maped.audio().ctx.state === 'running',
            { timeout: 5000 });
        let most = 0;
        for (let i = 0; i < 20 && most < 0.01; i++) most = await loudness(page);
        assert.ok(most > 0.01, 'the track is heard');
    } finally {
        await context.close();
    }
});

// The stored files of a zip archive by name.
function unzip(buffer) {
    const files = {};
    for (let pos = 0; buffer.readUInt32LE(pos) === 0x04034b50;) {
        const size = buffer.readUInt32LE(pos + 18), nameLength = buffer.readUInt16LE(pos + 26);
        const name = buffer.toString('utf8', pos + 30, pos + 30 + nameLength);
        files[name] = buffer.subarray(pos + 30 + nameLength, pos + 30 + nameLength + size);
        pos += 30 + nameLength + size;
    }
    return files;
}

test('an uploaded map replaces the game folder\'s file, a wrong file is refused, the folder downloads whole', async (t) => {
    if (env.skip) return t.skip(env.skip);
    const { page, context } = await openPage(env, '?args=-skip');
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'v3web-upload-'));
    try {
        await editorShown(page);
        const original = await readFile(page, 'game/willow.vrw');
        const changed = Buffer.from(original);
        changed.fill(8, 0, 64); // the first row: tile 2
        const upload = async (name, bytes) => {
            fs.writeFileSync(path.join(work, name), bytes);
            const input = await page.$('#v3-upload');
            await input.uploadFile(path.join(work, name));
            await page.waitForFunction((n) => document.getElementById('v3-status').textContent
                .includes(n), { timeout: 5000 }, name);
            return page.$eval('#v3-status', (e) => e.textContent);
        };
        // Another case than the folder's file: the file is replaced, not doubled.
        await upload('WILLOW.VRW', changed);
        assert.ok((await readFile(page, 'game/willow.vrw')).equals(changed));
        assert.equal(await readFile(page, 'game/WILLOW.VRW'), null);
        assert.match(await upload('notes.txt', Buffer.from('hello')), /not taken/);
        assert.equal(await readFile(page, 'game/notes.txt'), null);
        assert.match(await upload('huge.vrw', Buffer.alloc(5000)), /larger than a map.*not taken/);

        const cdp = await page.createCDPSession();
        await cdp.send('Browser.setDownloadBehavior',
            { behavior: 'allow', downloadPath: work, browserContextId: context.id });
        await page.click('#v3-download-game');
        const zipFile = path.join(work, 'game.zip');
        for (let i = 0; i < 100 && !fs.existsSync(zipFile); i++) await sleep(50);
        const files = unzip(fs.readFileSync(zipFile));
        assert.ok(files['game/willow.vrw'].equals(changed));
        assert.ok(files['game/aldmere.vrw'].equals(await readFile(page, 'game/aldmere.vrw')));
    } finally {
        await context.close();
        fs.rmSync(work, { recursive: true, force: true });
    }
});

test('a fatal error stays on the text screen until a key, the page says so, and starting afresh mends it', async (t) => {
    if (env.skip) return t.skip(env.skip);
    const { page, context } = await openPage(env, '?args=-skip');
    try {
        await editorShown(page);
        await page.evaluate(() => {
            window.v3maped.write('v3maped.ndb', new TextEncoder().encode('not a database'));
            return window.v3maped.stored();
        });
        await page.reload();
        // The text screen (640 x 400) holds the message and waits.
        await page.waitForFunction(() => window.v3maped.output.some((l) => /FATAL/.test(l)),
            { timeout: 10000 });
        await sleep(300);
        assert.equal(await page.evaluate(() => window.v3maped.status), null, 'held for a key');
        assert.equal(await page.$eval('#v3-screen', (c) => c.width), 640);
        await page.click('#v3-screen');
        await page.keyboard.press('Space');
        const status = await exitStatus(page, 10000);
        assert.notEqual(status, 0);
        assert.match(await page.$eval('#v3-ended-text', (e) => e.textContent),
            new RegExp(`status ${status}`));

        // "Start afresh" forgets the broken database: the editor starts again.
        page.once('dialog', (dialog) => dialog.accept());
        await Promise.all([page.waitForNavigation(), page.click('#v3-reset')]);
        await editorShown(page);
    } finally {
        await context.close();
    }
});
