// Node, as an ES module importing the package by name.
import * as korvel from 'korvel';

import { check } from '../app/check.js';

console.log(JSON.stringify(await check(korvel)));
