// The headless scripts of docs/editor/ run inside the page (the page's
// arguments holding --headless and the script fetched beside it) give the
// same captures, sound and maps as the desktop program built the same way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, start, openPage, exitStatus, readFile, runNative } from './harness.mjs';

const SCRIPTS = path.join(ROOT, 'docs/editor');
const names = fs.readdirSync(SCRIPTS).filter((n) => n.endsWith('.txt')).sort();
let env;

function listFiles(dir, prefix = '') {
    return fs.readdirSync(path.join(dir, prefix), { withFileTypes: true }).flatMap((e) =>
        e.isDirectory() ? listFiles(dir, prefix + e.name + '/') : [prefix + e.name]);
}

before(async () => { env = await start(); });
after(async () => { if (env && env.stop) await env.stop(); });

for (const name of names) {
    test(`${name} in the page matches the native run`, async (t) => {
        if (env.skip) return t.skip(env.skip);
        const text = fs.readFileSync(path.join(SCRIPTS, name), 'utf8');
        const shots = [...text.matchAll(/^@\S+\s+shot\s+(\S+)/gm)].map((m) => m[1]);
        assert.ok(shots.length > 0, 'the script captures something');
        const args = ['--headless', '--script=script.txt', '--shots=out', '--audio-out=run.wav',
            '-skip'];
        const native = runNative(args.map((a) => a === '--script=script.txt'
            ? `--script=${path.join(SCRIPTS, name)}` : a));
        try {
            const query = '?args=' + encodeURIComponent(args.join(' ')) +
                '&script=' + encodeURIComponent('scripts/' + name);
            const { page, context, errors } = await openPage(env, query);
            try {
                assert.equal(await exitStatus(page), 0,
                    (await page.evaluate(() => window.v3maped.output.join('\n'))));
                assert.deepEqual(errors, []);
                for (const shot of shots) {
                    const mine = await readFile(page, 'out/' + shot);
                    assert.ok(mine, `${shot} was written in the page`);
                    assert.ok(mine.equals(fs.readFileSync(path.join(native, 'out', shot))),
                        `${shot} is the same, byte for byte`);
                }
                // Every file of the run, the sound and the saved maps and
                // pictures among them.
                for (const name of listFiles(native)) {
                    const mine = await readFile(page, name);
                    assert.ok(mine && mine.equals(fs.readFileSync(path.join(native, name))),
                        `${name} is the same, byte for byte`);
                }
            } finally {
                await context.close();
            }
        } finally {
            fs.rmSync(native, { recursive: true, force: true });
        }
    });
}
