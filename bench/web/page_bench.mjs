// The page against the native command line on the same files: the check in the browser's
// worker (WebAssembly), the time from handing the file to the page to its first rows and to
// all of them, against quillet-cli -q; medians of several runs each.
//   node page_bench.mjs SITE_DIR QUILLET_CLI RUNS FILE...
import { execFileSync } from 'node:child_process';
import { basename } from 'node:path';
import { Serve, Launch, OpenPage, OpenFiles } from '../../tests/web/support.mjs';

const [site, cli, runsText, ...paths] = process.argv.slice(2);
const runs = Number(runsText) || 5;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

function NativeMs(path) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t = process.hrtime.bigint();
    try { execFileSync(cli, ['-q', path], { stdio: 'ignore' }); } catch { /* a finding's status */ }
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  return median(times);
}

const server = await Serve(site);
const browser = await Launch();
const page = await OpenPage(browser, server.url);
console.log('file | native CLI (ms) | check in the page (ms) | to first rows (ms) | to all rows (ms) | page / native speed');
for (const path of paths) {
  const check = [], first = [], all = [];
  for (let i = 0; i < runs; i++) {
    await OpenFiles(page, [path]);
    const t = await page.evaluate(() => {
      const f = files[files.length - 1];
      const r = { check: f.head.check_ms, first: f.firstRowsMs, all: f.doneMs };
      // The file's report is let go, so that the runs do not add up in the module's memory.
      Ask('forget', { id: f.id });
      return r;
    });
    check.push(t.check); first.push(t.first); all.push(t.all);
  }
  const native = NativeMs(path);
  const c = median(check);
  console.log(`${basename(path)} | ${native.toFixed(0)} | ${c.toFixed(0)} | ${median(first).toFixed(0)} | ${median(all).toFixed(0)} | ${(native / c).toFixed(2)}`);
}
await browser.close();
await server.close();
