// harness.mjs -- what the browser tests share: Debian's Chromium started
// headless through puppeteer-core with a fresh profile, the build served on
// 127.0.0.1, the page's files read back, native runs to compare with, and a
// reader of the indexed PNG captures.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { serve } from '../../tools/web_serve.mjs';

export const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const WEB = process.env.V3_WEB_DIR || path.join(ROOT, 'build-web');
// The data set the page preloads, and the desktop program built as the page
// is (tools/build.sh --web --tests), to compare with.
export const DATA = path.join(ROOT, 'build/data');
export const NATIVE = process.env.V3_NATIVE || path.join(WEB, 'native/v3maped');
const CHROMIUM = process.env.V3_CHROMIUM || '/usr/bin/chromium';

// The npm packages are installed beside the build (tools/build.sh --web).
const NPM = process.env.V3_NPM_DIR || path.join(WEB, 'npm');
let puppeteer = null;
try {
    puppeteer = createRequire(path.join(NPM, 'package.json'))('puppeteer-core');
} catch (err) {
    puppeteer = null;
}

// Starts the browser and the server once for a whole test file. Resolves to
// null (with the reason in `why`) only when Chromium cannot start at all.
export async function start() {
    const why = (text) => ({ skip: text });
    if (!puppeteer) throw new Error(`puppeteer-core is not installed in ${NPM} (tools/build.sh --web installs it)`);
    if (!fs.existsSync(CHROMIUM)) return why(`no Chromium at ${CHROMIUM}`);
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'v3web-profile-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--autoplay-policy=user-gesture-required'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    let browser;
    try {
        browser = await puppeteer.launch({ executablePath: CHROMIUM, userDataDir: profile, args,
            headless: true, protocolTimeout: 300000 });
    } catch (err) {
        fs.rmSync(profile, { recursive: true, force: true });
        return why(`Chromium cannot start: ${err.message.split('\n')[0]}`);
    }
    const { server, url } = await serve({ '/': WEB, '/scripts/': path.join(ROOT, 'docs/editor') });
    return {
        browser, url,
        async stop() {
            await browser.close();
            server.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

// A page of the build in a context of its own (storage of its own) unless
// `context` is given; `query` is the address's part after the page's name.
export async function openPage(env, query, context) {
    const ctx = context || await env.browser.createBrowserContext();
    const page = await ctx.newPage();
    const errors = [];
    page.on('pageerror', (err) => errors.push(err.message));
    await page.goto(env.url + 'index.html' + query);
    return { page, context: ctx, errors };
}

// Waits for the program to end; resolves to its exit status.
export async function exitStatus(page, timeout = 120000) {
    await page.waitForFunction(() => window.v3maped.status !== null,
        { timeout, polling: 50 });
    return page.evaluate(() => window.v3maped.status);
}

// A file of the page's file system (relative to the program's working
// folder), as a Buffer, or null.
export async function readFile(page, name) {
    const bytes = await page.evaluate((n) => {
        const b = window.v3maped.read(n);
        return b ? Array.from(b) : null;
    }, name);
    return bytes ? Buffer.from(bytes) : null;
}

// Runs the native program in a fresh copy of the data set; resolves to the
// folder it ran in.
export function runNative(args) {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'v3web-native-'));
    fs.cpSync(DATA, work, { recursive: true });
    try {
        execFileSync(NATIVE, args, { cwd: work, stdio: 'ignore', timeout: 120000 });
    } catch (err) {
        if (typeof err.status !== 'number') throw err;
    }
    return work;
}

// An 8-bit indexed PNG as { width, height, palette (Buffer of RGB), pixels
// (Buffer of indices) }: what a capture holds, whatever its compression.
export function decodePng(buffer) {
    if (buffer.toString('latin1', 1, 4) !== 'PNG') throw new Error('not a PNG file');
    let pos = 8, width = 0, height = 0, palette = null;
    const idat = [];
    while (pos < buffer.length) {
        const len = buffer.readUInt32BE(pos), type = buffer.toString('latin1', pos + 4, pos + 8);
        const data = buffer.subarray(pos + 8, pos + 8 + len);
        if (type === 'IHDR') {
            width = data.readUInt32BE(0);
            height = data.readUInt32BE(4);
            if (data[8] !== 8 || data[9] !== 3) throw new Error('not an 8-bit indexed PNG');
        } else if (type === 'PLTE') palette = Buffer.from(data);
        else if (type === 'IDAT') idat.push(data);
        pos += 12 + len;
    }
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const pixels = Buffer.alloc(width * height);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (width + 1)], row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
        for (let x = 0; x < width; x++) {
            const a = x > 0 ? pixels[y * width + x - 1] : 0, b = y > 0 ? pixels[(y - 1) * width + x] : 0;
            const c = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
            let v = row[x];
            if (filter === 1) v += a;
            else if (filter === 2) v += b;
            else if (filter === 3) v += (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            pixels[y * width + x] = v & 255;
        }
    }
    return { width, height, palette, pixels };
}
