// A module Worker that imports the package from the URL the page's import
// map resolved 'korvel' to, posted by the page.
import { check } from '../app/check.js';

addEventListener('message', async ({ data: url }) => {
  try {
    postMessage(await check(await import(url)));
  } catch (error) {
    postMessage({ error: String(error?.stack ?? error) });
  }
}, { once: true });
