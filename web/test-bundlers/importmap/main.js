// Added to the page made of web/README's import-map snippet (run.mjs): the
// package by name through the page's import map, unbundled, on the page and
// in a module Worker given the URL the map resolves 'korvel' to; and a
// Worker that imports 'korvel' by name, which the map does not reach, to
// show what the browser reports of it.
import * as korvel from 'korvel';

import { check } from '../app/check.js';

// What a module Worker posts back, or what its error event carries.
function inWorker(script, message) {
  return new Promise((resolve) => {
    const worker = new Worker(new URL(script, import.meta.url), { type: 'module' });
    worker.onmessage = (event) => resolve(event.data);
    worker.onerror = (event) => resolve({ errorEvent: event.constructor.name, hasMessage: 'message' in event });
    worker.postMessage(message);
  });
}

Promise.all([check(korvel), inWorker('./worker.js', import.meta.resolve('korvel')), inWorker('./bare-worker.js')]).then(
  ([page, worker, bare]) => { window.korvelResult = { page, worker, bare }; },
  (error) => { window.korvelResult = { error: String(error?.stack ?? error) }; },
);
