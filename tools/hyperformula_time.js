// Times the npm package hyperformula on a CSV file of cell texts, as the sheet driver
// (bench/sheet_bench.cpp) is timed on it: the fields from A1, a field beginning with "=" a formula,
// a number as a number. Prints one line of JSON: the cells, the milliseconds of buildFromArray
// (parsing, storing and the first computation: the program's own compute time) and of the whole
// process so far.
//
//   npm install --prefix /tmp/hf hyperformula
//   NODE_PATH=/tmp/hf/node_modules node tools/hyperformula_time.js FILE.csv
const fs = require('fs');
const { HyperFormula } = require('hyperformula');

// One CSV record per line; "" inside a quoted field is one quote (no line breaks inside quotes).
function parseLine(line) {
  const fields = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (quoted) {
      if (c === '"' && line[i + 1] === '"') {
        field += '"';
        ++i;
      } else if (c === '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c === '"' && field === '') {
      quoted = true;
    } else if (c === ',') {
      fields.push(field);
      field = '';
    } else if (c !== '\r') {
      field += c;
    }
  }
  fields.push(field);
  return fields;
}

const path = process.argv[2];
const rows = fs.readFileSync(path, 'utf8').split('\n').filter((line, i, all) => i < all.length - 1 || line !== '');
let cells = 0;
const data = rows.map((line) =>
  parseLine(line).map((text) => {
    if (text === '') return null;
    ++cells;
    if (text[0] === '=') return text;
    const n = Number(text);
    return text.trim() !== '' && Number.isFinite(n) ? n : text;
  }),
);
const start = process.hrtime.bigint();
const hf = HyperFormula.buildFromArray(data, { licenseKey: 'gpl-v3' });
const buildMs = Number(process.hrtime.bigint() - start) / 1e6;
let sum = 0;
const values = hf.getSheetValues(0);
for (const row of values) for (const v of row) if (typeof v === 'number') sum += v;
console.log(JSON.stringify({ cells, build_ms: +buildMs.toFixed(3), process_ms: +(performance.now()).toFixed(3), sum }));
