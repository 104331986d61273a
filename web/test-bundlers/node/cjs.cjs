// Node, as CommonJS: require() of the package (an ES module, which Node
// loads with require from 20.19 on).
const korvel = require('korvel');
const { check } = require('../app/check.js');

check(korvel).then((result) => console.log(JSON.stringify(result)), (error) => {
  console.error(error);
  process.exitCode = 1;
});
