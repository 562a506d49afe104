// Parse rate of Node's built-in URL over bench/url_corpus.txt, the corpus of bench/url_bench.cpp.
// Prints one JSON object: {"urls_per_second": ..., "urls": ..., "node": ...}.
import { readFileSync } from 'node:fs';

const minSeconds = Number(process.argv[2] ?? 2);
const corpus = readFileSync(new URL('../bench/url_corpus.txt', import.meta.url), 'utf8')
  .split('\n')
  .filter((line) => line !== '' && !line.startsWith('#'))
  .map((line) => {
    const tab = line.indexOf('\t');
    return tab < 0 ? { input: line } : { input: line.slice(0, tab), base: line.slice(tab + 1) };
  });

function parseCorpus() {
  let total = 0;
  for (const entry of corpus) {
    const url = entry.base === undefined ? new URL(entry.input) : new URL(entry.input, entry.base);
    total += url.href.length;
  }
  return total;
}

let sink = 0;
for (let i = 0; i < 2000; i++) sink += parseCorpus(); // let the JIT settle

let rounds = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
while (elapsed < minSeconds) {
  for (let i = 0; i < 100; i++) sink += parseCorpus();
  rounds += 100;
  elapsed = Number(process.hrtime.bigint() - start) / 1e9;
}
console.log(JSON.stringify({
  urls_per_second: (rounds * corpus.length) / elapsed,
  urls: corpus.length,
  node: process.version,
  sink,
}));
