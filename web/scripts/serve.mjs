// A small static server for the viewer: serves web/ (the viewer and dist/)
// on localhost only. `/` goes to the viewer.
//
//   node scripts/serve.mjs [PORT]      (default 8080; 0 picks a free port)
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const WEB = fileURLToPath(new URL('..', import.meta.url));

// Module scripts must come as JavaScript; the rest is for the browser's sake.
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// The file under root for a URL path, or null when it would leave root.
function fileFor(root, urlPath) {
  const relative = normalize(decodeURIComponent(urlPath)).replace(/^([/\\])+/, '');
  const file = join(root, relative);
  return file === root.replace(/[/\\]$/, '') || file.startsWith(root.endsWith(sep) ? root : root + sep) ? file : null;
}

async function respond(root, request, response) {
  const { pathname } = new URL(request.url, 'http://localhost');
  if (pathname === '/') {
    response.writeHead(302, { Location: '/viewer/' });
    return response.end();
  }
  let file = fileFor(root, pathname);
  let info = file && await stat(file).catch(() => null);
  if (info?.isDirectory()) {
    file = join(file, 'index.html');
    info = await stat(file).catch(() => null);
  }
  if (!info?.isFile()) {
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    return response.end(`not found: ${pathname}\n`);
  }
  response.writeHead(200, {
    'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
    'Content-Length': info.size,
    'Cache-Control': 'no-store',
    // Cross-origin isolation gives the page a finer performance.now().
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
  });
  createReadStream(file).pipe(response);
}

// Resolves to the listening server once it accepts connections.
export function serve({ port = 8080, host = '127.0.0.1', root = WEB } = {}) {
  const server = createServer((request, response) => {
    respond(root, request, response).catch((error) => {
      response.writeHead(500, { 'Content-Type': 'text/plain' });
      response.end(`${error.message}\n`);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const server = await serve({ port: Number(process.argv[2] ?? 8080) });
  const { address, port } = server.address();
  console.log(`korvel viewer: http://${address}:${port}/viewer/  (Ctrl-C stops)`);
}
