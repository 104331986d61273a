// The page every bundler builds: imports the package by name, as an app
// does, and leaves the result where the runner reads it.
import * as korvel from 'korvel';

import { check } from './check.js';

check(korvel).then(
  (result) => { window.korvelResult = result; },
  (error) => { window.korvelResult = { error: String(error?.stack ?? error) }; },
);
