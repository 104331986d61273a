// What dist/ holds, each file with the one it is made from (paths from the
// repository's root): with package.json, README.md and LICENSE, the whole
// package. npm run build copies them; npm pack first checks them
// (scripts/check-dist.mjs).
export function distFiles(repo) {
  return {
    'korvel.wasm': `${repo}build-wasm/korvel.wasm`,
    'index.js': `${repo}web/src/index.js`,
    'korvel.js': `${repo}web/src/korvel.js`,
    'index.cjs': `${repo}web/src/index.cjs`,
    'index.d.ts': `${repo}web/src/index.d.ts`,
    'index.d.cts': `${repo}web/src/index.d.ts`,
  };
}
