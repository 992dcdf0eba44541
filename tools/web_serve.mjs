// web_serve.mjs -- a static file server on 127.0.0.1 for the browser build:
// `node tools/web_serve.mjs DIR [PORT]` serves DIR and prints its address (./run
// --web); the browser tests import serve() to serve the build and, under
// /scripts/, the scripts they run.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.json': 'application/json',
    '.txt': 'text/plain; charset=utf-8',
    '.png': 'image/png',
    '.css': 'text/css',
};

// mounts: { '/': dir, '/scripts/': dir, ... }; resolves to { server, url }.
export function serve(mounts, port = 0) {
    const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
    const server = http.createServer((req, res) => {
        const url = new URL(req.url, 'http://127.0.0.1');
        let name = decodeURIComponent(url.pathname);
        if (name.endsWith('/')) name += 'index.html';
        const prefix = prefixes.find((p) => name.startsWith(p));
        const root = path.resolve(mounts[prefix]);
        const file = path.resolve(root, '.' + name.slice(prefix.length - 1));
        if (!file.startsWith(root + path.sep) && file !== root) {
            res.writeHead(403).end();
            return;
        }
        fs.readFile(file, (err, data) => {
            if (err) {
                res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
                return;
            }
            res.writeHead(200, {
                'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                'Cache-Control': 'no-store',
            });
            res.end(data);
        });
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
            resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
        });
    });
}

if (process.argv[1] && import.meta.url === `file://${path.resolve(process.argv[1])}`) {
    const dir = process.argv[2] || '.';
    const { url } = await serve({ '/': dir }, Number(process.argv[3] || 8000));
    console.log(`V3MAPED in the browser: ${url}  (Ctrl-C stops the server)`);
}
