// The entry for require('korvel'): the ES module itself, which Node loads
// with require from 20.19 on, so that require and import share one module
// (one instance of its state, nothing loaded twice). It exists for its
// declarations, index.d.cts: TypeScript gives a CommonJS file's imports
// CommonJS declarations only.
module.exports = require('./index.js');
