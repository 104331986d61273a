// load() with each thing a host hands it, and the errors that say korvel
// and what was tried, in Node.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { relative } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { korvelModule } from './helpers.js';

const { load } = korvelModule;
const wasmUrl = new URL('../dist/korvel.wasm', import.meta.url);
const wasmBytes = readFileSync(wasmUrl);
// The smallest valid module: no exports at all.
const emptyModule = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);

// Serves korvel.wasm under two MIME types and a 404 for anything else.
let server, origin;
before(async () => {
  server = createServer((request, response) => {
    const type = { '/right.wasm': 'application/wasm', '/wrong.wasm': 'text/plain' }[request.url];
    if (!type) return response.writeHead(404, 'Not Found').end();
    response.writeHead(200, { 'Content-Type': type }).end(wasmBytes);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());

const wasmResponse = (type) => new Response(wasmBytes, { headers: { 'Content-Type': type } });

// [what is passed, as a function so each call gets a fresh Response]
const sources = [
  ['nothing: the file next to the module', () => undefined],
  ['a file: URL', () => wasmUrl],
  ['a path string, from the working directory', () => relative(process.cwd(), fileURLToPath(wasmUrl))],
  ['an absolute path string', () => fileURLToPath(wasmUrl)],
  ['a file: URL string', () => wasmUrl.href],
  ['an http URL served as application/wasm', () => new URL('/right.wasm', origin)],
  ['an http URL served as text/plain', () => new URL('/wrong.wasm', origin)],
  ['a fetch() promise', () => fetch(`${origin}/right.wasm`)],
  ['a Response with the wasm MIME type', () => wasmResponse('application/wasm')],
  ['a Response with a wrong MIME type', () => wasmResponse('application/octet-stream')],
  ['a promise of a Response', () => Promise.resolve(wasmResponse('application/wasm'))],
  ['a Buffer', () => wasmBytes],
  ['an ArrayBuffer', () => wasmBytes.buffer.slice(wasmBytes.byteOffset, wasmBytes.byteOffset + wasmBytes.length)],
  ['a Uint8Array at an offset', () => {
    const backing = new Uint8Array(wasmBytes.length + 7);
    backing.set(wasmBytes, 7);
    return backing.subarray(7);
  }],
  ['a compiled WebAssembly.Module', () => new WebAssembly.Module(wasmBytes)],
];

test('load takes every kind of source a host has', async () => {
  for (const [what, source] of sources) {
    const wasm = source();
    const korvel = await load(wasm === undefined ? undefined : { wasm });
    assert.equal(korvel.version(), 100, what);
    assert.equal(korvel.meshSection(new Uint8Array(4096).fill(1)).length, 6 * 256 * 6 * 12, what);
  }
});

test('a Response is compiled as it streams, and from its bytes when its MIME type is not wasm\'s', async () => {
  const streaming = WebAssembly.instantiateStreaming;
  const seen = [];
  WebAssembly.instantiateStreaming = (response, imports) => {
    seen.push(response.headers.get('Content-Type'));
    return streaming(response, imports);
  };
  try {
    for (const type of ['application/wasm', 'text/html']) assert.equal((await load({ wasm: wasmResponse(type) })).version(), 100);
  } finally {
    WebAssembly.instantiateStreaming = streaming;
  }
  assert.deepEqual(seen, ['application/wasm', 'text/html'], 'streaming tried first both times');
});

test('a relative path resolves against the working directory, not the package', async () => {
  // "korvel.wasm" is the package's own file name next to dist/index.js: from
  // the working directory (web/ or the repository) it does not exist.
  await assert.rejects(load({ wasm: 'korvel.wasm' }), /^Error: korvel: reading .*korvel\.wasm failed: ENOENT/);
});

// [source, error type, message]
const failures = [
  [() => ({ wasm: 'no/such/file.wasm' }), Error, /^korvel: reading \S*no\/such\/file\.wasm failed: ENOENT/],
  [() => ({ wasm: new URL('/missing.wasm', origin) }), Error, /^korvel: fetching http:\S+\/missing\.wasm failed: HTTP 404 Not Found$/],
  [() => ({ wasm: new URL('http://127.0.0.1:1/x.wasm') }), Error, /^korvel: fetching http:\/\/127\.0\.0\.1:1\/x\.wasm failed: /],
  [() => ({ wasm: fetch(`${origin}/missing.wasm`) }), Error, /^korvel: fetching \S+missing\.wasm failed: HTTP 404/],
  [() => ({ wasm: Promise.reject(new Error('offline')) }), Error, /^korvel: awaiting the promise given as wasm failed: offline$/],
  [() => ({ wasm: new Uint8Array([1, 2, 3, 4]) }), Error, /^korvel: instantiating the given bytes failed: /],
  [() => ({ wasm: new Response(new Uint8Array([1, 2, 3])) }), Error, /^korvel: instantiating .* failed: /],
  [() => ({ wasm: emptyModule }), Error, /^korvel: the given bytes is not korvel's WebAssembly module \(it has no export memory\)$/],
  [() => ({ wasm: new WebAssembly.Module(emptyModule) }), Error, /^korvel: the given WebAssembly\.Module is not korvel's/],
  [() => ({ wasm: 42 }), TypeError, /^korvel: load\(\{ wasm \}\) takes .*; got number$/],
  [() => ({ wasm: {} }), TypeError, /^korvel: load\(\{ wasm \}\) takes .*; got Object$/],
  [() => ({ wasm: 'http:' }), TypeError, /^korvel: the wasm option "http:" is neither a path nor a URL/],
];

test('every failure names korvel and what was tried', async () => {
  for (const [options, type, message] of failures) {
    await assert.rejects(load(options()), (error) => {
      assert.ok(error instanceof type, `${message}: ${error}`);
      assert.match(error.message, message);
      return true;
    });
  }
});
