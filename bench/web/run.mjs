// run.mjs -- runs the browser build's benchmark page (build-web/bench.html)
// in headless Chromium and prints its figures beside the native build's
// ratio of the frame pass to a 64000-byte copy (build/bench/bench_editor).
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { start, ROOT } from '../../tests/web/harness.mjs';

const env = await start();
if (env.skip) {
    console.log(`benchmark not run: ${env.skip}`);
    process.exit(0);
}
const context = await env.browser.createBrowserContext();
const page = await context.newPage();
await page.goto(env.url + 'bench.html');
await page.waitForFunction(() => window.benchResult, { timeout: 180000, polling: 200 });
const r = await page.evaluate(() => window.benchResult);
await env.stop();
if (r.error) {
    console.log(`benchmark page failed: ${r.error}`);
    process.exit(1);
}

let nativeRatio = null;
const bench = path.join(ROOT, 'build/bench/bench_editor');
if (fs.existsSync(bench)) {
    const out = JSON.parse(execFileSync(bench, ['--benchmark_filter=PlainCopy|FramePass/0',
        '--benchmark_format=json'], { encoding: 'utf8' }));
    // The frame pass in anchors (bench/anchor.h), or else against the copy
    // benchmark.
    const pass = out.benchmarks.find((b) => b.name === 'BM_FramePass/0');
    const copy = out.benchmarks.find((b) => b.name === 'BM_PlainCopy64000');
    nativeRatio = pass.copies !== undefined ? pass.copies : pass.real_time / copy.real_time;
}
const kib = (n) => (n / 1024).toFixed(0) + ' KiB';
console.log(`frame pass in the page      ${(r.frame_pass_ns / 1000).toFixed(1)} us`);
console.log(`64000-byte copy in the page ${(r.copy_ns / 1000).toFixed(2)} us`);
console.log(`ratio in the page           ${r.ratio.toFixed(2)}` + (nativeRatio
    ? `   native ${nativeRatio.toFixed(2)}   page / native ${(r.ratio / nativeRatio).toFixed(2)} (goal: at most 2)`
    : '   (no native bench_editor: build with ./test or tools/build.sh --tests)'));
console.log(`frames per second           ${r.fps_paced.toFixed(1)} paced, ${r.fps_unpaced.toFixed(1)} unpaced`);
console.log(`page load to first frame    ${r.first_frame_ms.toFixed(0)} ms ` +
    `(first visit ${r.first_frame_ms_first_load.toFixed(0)} ms; goal: under 2000)`);
for (const [key, s] of Object.entries(r)) {
    if (key.startsWith('size_'))
        console.log(`${key.slice(5).padEnd(28)}${kib(s.bytes)}, gzipped ${kib(s.gzipped)}`);
}
