// A module Worker importing the package by name: a page's import map does
// not reach its workers, so this fails to resolve before anything runs.
import { load } from 'korvel';

postMessage({ loaded: typeof load });
