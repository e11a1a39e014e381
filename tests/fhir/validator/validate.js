// Validates FHIR R4 JSON: a file holding one resource, or one resource per line (NDJSON).
// Prints every message; exits 1 when any resource is invalid, 2 when it cannot run.
'use strict';
const fs = require('fs');
const { Fhir } = require('fhir');

if (process.argv.length !== 3) {
  console.error('usage: node validate.js FILE');
  process.exit(2);
}
const text = fs.readFileSync(process.argv[2], 'utf8');
let resources;
try {
  resources = [JSON.parse(text)];
} catch (whole) {
  resources = text.split('\n').filter((line) => line.trim() !== '').map((line) => JSON.parse(line));
}
const fhir = new Fhir();
let invalid = 0;
resources.forEach((resource, index) => {
  const result = fhir.validate(resource, { errorOnUnexpected: true });
  for (const message of result.messages) {
    console.log(`${index}: ${message.severity} ${message.location || ''} ${message.message}`);
  }
  if (!result.valid) invalid += 1;
});
console.log(`${resources.length} resources, ${invalid} invalid`);
process.exit(invalid === 0 ? 0 : 1);
