// The page in Chromium against the native programs: the same rows, counts, texts and JSON as
// quillet-cli, the same pixels as the native decoder, a responsive page while a file of many
// chunks is checked, and files that are no PNG at all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { Serve, Launch, OpenPage, OpenFiles, Cli } from './support.mjs';

const site = process.env.QUILLET_SITE;
const cli = process.env.QUILLET_CLI;
const dump = process.env.QUILLET_PICTURE_DUMP;
const corpus = process.env.QUILLET_CORPUS;
const source = process.env.QUILLET_SOURCE;

let server, browser, scratch;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'quillet-web-'));
  server = await Serve(site);
  browser = await Launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A page whose downloads are kept as their blob URLs, to be read back.
async function NewPage() {
  const page = await OpenPage(browser, server.url);
  await page.evaluate(() => {
    window.downloads = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (this.download) { window.downloads.push({ name: this.download, href: this.href }); return; }
      click.call(this);
    };
  });
  return page;
}

async function SelectFile(page, name) {
  await page.evaluate((n) => {
    const li = Array.from(document.querySelectorAll('#Files li')).find((l) => l.querySelector('.Name').textContent === n);
    li.click();
  }, name);
}

// Every row of the grid, scrolled through.
async function ReadGrid(page) {
  return page.evaluate(async () => {
    const scroll = document.getElementById('GridScroll');
    const rows = new Map();
    for (let top = 0; ; top += scroll.clientHeight / 2) {
      scroll.scrollTop = top;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      for (const row of document.querySelectorAll('#GridRows .GridRow')) {
        const c = row.children;
        rows.set(Number(row.dataset.row), {
          number: Number(c[0].textContent), type: c[1].textContent, length: c[2].textContent, offset: Number(c[3].textContent),
          crc: c[4].dataset.crc, worst: Number(c[5].dataset.worst), contents: c[6].textContent,
        });
      }
      if (top + scroll.clientHeight >= scroll.scrollHeight) break;
    }
    scroll.scrollTop = 0;
    return Array.from(rows.keys()).sort((a, b) => a - b).map((k) => rows.get(k));
  });
}

// Every line of a log view, opened by its button, scrolled through.
async function ReadLog(page, button) {
  await page.click(button);
  await page.waitForSelector('#LogPane:not([hidden])');
  const lines = await page.evaluate(async () => {
    const scroll = document.getElementById('LogScroll');
    const lines = new Map();
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const total = () => Number(document.getElementById('LogSpace').dataset.count);
    for (let top = 0; ; top += scroll.clientHeight / 2) {
      scroll.scrollTop = top;
      for (let tries = 0; tries < 200; tries++) {
        await frame();
        if (!document.querySelector('#LogLines [data-pending]')) break;
      }
      for (const line of document.querySelectorAll('#LogLines .LogLine')) {
        const clone = line.cloneNode(true);
        for (const a of clone.querySelectorAll('a.Code')) a.remove();
        lines.set(Number(line.dataset.line), clone.textContent);
      }
      if (top + scroll.clientHeight >= scroll.scrollHeight) break;
    }
    if (lines.size !== total()) throw new Error(`log: ${lines.size} of ${total()} lines read`);
    return Array.from(lines.keys()).sort((a, b) => a - b).map((k) => lines.get(k));
  });
  await page.click('#LogPane .Close');
  return lines;
}

async function Labels(page) {
  return page.evaluate(() => ({
    size: document.getElementById('SizeLabel').textContent,
    errors: document.getElementById('ErrorsLabel').textContent,
    warnings: document.getElementById('WarningsLabel').textContent,
    fatal: document.getElementById('FatalBanner').hidden ? null : document.getElementById('FatalBanner').textContent,
  }));
}

async function DownloadedJson(page) {
  await page.evaluate(() => { window.downloads = []; });
  await page.click('#DownloadJson');
  await page.waitForFunction(() => window.downloads.length > 0);
  return page.evaluate(async () => (await fetch(window.downloads[0].href)).text());
}

// Control bytes as the page and the text output show them.
const Visible = (t) => t.replace(/[\x00-\x1f\x7f-\x9f]/g, (c) => '\\x' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'));

// The log of the text output: the lines after the labels' blank line.
function CliLog(path, args) {
  const text = Cli(cli, ['--color=never', ...args, path]);
  const lines = text.split('\n');
  const blank = lines.indexOf('');
  const log = lines.slice(blank + 1);
  while (log.length && log[log.length - 1] === '') log.pop();
  return { labels: lines.slice(0, blank), log: blank < 0 ? [] : log };
}

const CorpusFiles = [
  'pngsuite/basn0g01.png', 'pngsuite/basi3p02.png', 'pngsuite/basn6a16.png', 'pngsuite/ctzn0g04.png',
  'pngsuite/exif2c08.png', 'pngsuite/xcrn0g04.png', 'pngsuite/xd0n2c08.png', 'pngsuite/xlfn0g04.png',
  'gdk-pixbuf/premature-end.png', 'image-png/benches__paletted-zune.png', 'afl/not_kitty_icc.png',
];

for (const mode of ['classic', 'png3']) {
  test(`corpus files give the rows, counts, texts and JSON of quillet-cli (${mode})`, async () => {
    const page = await NewPage();
    const modeArgs = mode === 'png3' ? ['--png3'] : [];
    if (mode === 'png3') await page.click('#Png3Switch');
    const paths = CorpusFiles.map((f) => join(corpus, f));
    await OpenFiles(page, paths);
    for (const path of paths) {
      const name = basename(path);
      await SelectFile(page, name);
      const expected = JSON.parse(Cli(cli, ['--json', ...modeArgs, path]));

      const rows = await ReadGrid(page);
      assert.deepEqual(rows.map((r) => [r.number, r.type, r.length, r.offset, r.crc, r.worst, r.contents]),
        expected.chunks.map((c) => [c.number, Visible(c.type), c.length < 0 ? '' : String(c.length), c.offset, c.crc_ok ? 'ok' : 'bad', c.worst, Visible(c.contents)]),
        `${name}: grid rows`);

      const text = CliLog(path, [...modeArgs, '--log=none']);
      const labels = await Labels(page);
      assert.deepEqual([`Size: ${labels.size}`, `Errors: ${labels.errors}`, `Warnings: ${labels.warnings}`],
        [text.labels[1], text.labels[3], text.labels[4]].map((l) => l.trimEnd()).map((l, i) => (i === 2 && l === 'Warnings:' ? 'Warnings: ' : l)),
        `${name}: labels`);
      assert.equal(labels.fatal, expected.fatal === null ? null : Visible(expected.fatal), `${name}: fatal text`);

      assert.deepEqual(await ReadLog(page, '#ViewComplete'), CliLog(path, [...modeArgs, '--log=complete']).log, `${name}: complete log`);
      assert.deepEqual(await ReadLog(page, '#ViewBoth'), CliLog(path, [...modeArgs, '--log=errors-warnings']).log, `${name}: errors and warnings`);

      // The JSON download is the command line's object; a file in memory has no name but its
      // own and no date.
      const json = JSON.parse(await DownloadedJson(page));
      assert.deepEqual(json, Object.assign(expected, { file: name, date: null }), `${name}: JSON`);
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('a dropped file is checked, and again in the other mode when the switch is turned', async () => {
  const page = await NewPage();
  const path = join(source, 'samples', 'anim.png');
  const bytes = readFileSync(path).toString('base64');
  await page.evaluate((name, base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name, { type: 'image/png' }));
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: transfer, bubbles: true }));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, 'anim.png', bytes);
  for (const mode of [[], ['--png3']]) {
    if (mode.length) await page.click('#Png3Switch');
    await page.waitForFunction(() => document.body.dataset.busy === '0' && document.querySelector('#Files li[data-verdict]:not([data-verdict="checking"])'));
    const expected = JSON.parse(Cli(cli, ['--json', ...mode, path]));
    const rows = await ReadGrid(page);
    assert.deepEqual(rows.map((r) => [r.type, r.worst, r.contents]), expected.chunks.map((c) => [c.type, c.worst, c.contents]), mode.join());
    const labels = await Labels(page);
    assert.equal(labels.warnings, String(expected.warning_count), mode.join());
    assert.equal(await page.$eval('#ModeLabel', (e) => e.textContent), mode.length ? 'PNG3 mode' : '');
  }
  assert.equal(await page.$eval('#DropVeil', (e) => e.hidden), true);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a chunk\'s log and find', async () => {
  const page = await NewPage();
  const path = join(source, 'samples', 'crc-error.png');
  await OpenFiles(page, [path]);
  await page.waitForSelector('#GridRows .GridRow[data-row="3"]');
  await page.click('#GridRows .GridRow[data-row="3"]');
  await page.waitForSelector('#LogPane:not([hidden]) .LogLine');
  // The lines as the log has them, without the links to the messages' codes.
  const lines = await page.$$eval('#LogLines .LogLine', (ls) => ls.map((l) => {
    const clone = l.cloneNode(true);
    for (const a of clone.querySelectorAll('a.Code')) a.remove();
    return clone.textContent;
  }));
  assert.deepEqual(lines, CliLog(path, ['--chunk=4']).log);
  // Each message's code links to its explanation.
  const codes = await page.$$eval('#LogLines a.Code', (as) => as.map((a) => a.getAttribute('href')));
  assert.equal(codes.length, lines.length);
  assert.ok(codes.includes('explanations.html#crc-mismatch'));
  await page.click('#LogPane .Close');
  await page.click('#ViewComplete');
  await page.waitForSelector('#LogPane:not([hidden]) .LogLine:not([data-pending])');
  await page.type('#FindEdit', 'crc');
  await page.waitForFunction(() => / of |Not found/.test(document.getElementById('FindLabel').textContent));
  const complete = CliLog(path, ['--log=complete']).log;
  const count = complete.filter((l) => l.toLowerCase().includes('crc')).length;
  assert.equal(await page.$eval('#FindLabel', (e) => e.textContent), `1 of ${count}`);
  await page.keyboard.press('F3');
  assert.equal(await page.$eval('#FindLabel', (e) => e.textContent), `2 of ${count}`);
  assert.match(await page.$eval('#LogLines .CurrentMatch', (e) => e.textContent), /crc/i);
  await page.close();
});

// The native decoder's pixels for a file, and its facts.
function NativePicture(path) {
  const rgba = join(scratch, 'pixels.rgba');
  const mask = join(scratch, 'mask.bin');
  const facts = JSON.parse(execFileSync(dump, [path, rgba, mask], { encoding: 'utf8' }));
  return { facts, rgba: readFileSync(rgba), mask: readFileSync(mask) };
}

async function PagePicture(page) {
  await page.click('#ViewImage');
  await page.waitForFunction(() => !/^Decoding/.test(document.getElementById('DamageLine').textContent));
  return page.evaluate(() => {
    const read = (id) => {
      const c = document.getElementById(id);
      if (!c.width) return [];
      return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    };
    const c = document.getElementById('ImageCanvas');
    return { width: c.width, height: c.height, line: document.getElementById('DamageLine').textContent,
      pixels: read('ImageCanvas'), hatch: read('DamageCanvas') };
  });
}

const PictureFiles = [
  'pngsuite/basn0g01.png', 'pngsuite/basi0g16.png', 'pngsuite/basi3p04.png', 'pngsuite/basn2c16.png',
  'pngsuite/basi4a08.png', 'pngsuite/basn6a16.png', 'pngsuite/tbrn2c08.png', 'pngsuite/tp1n3p08.png',
  'pngsuite/s39i3p04.png', 'pngsuite/f04n2c08.png', 'oxipng/interlaced_odd_width.png', 'wuffs/harvesters.png',
];

test('the explanations page has every code of the catalogue', async () => {
  const page = await NewPage();
  await page.goto(server.url + 'explanations.html#crc-mismatch');
  await page.waitForSelector('#CodeTable:not([hidden])');
  const codes = await page.$$eval('#CodeTable tbody tr', (rows) => rows.map((r) => r.id));
  const expected = readFileSync(join(source, 'docs', 'messages.md'), 'latin1').split('\n')
    .map((l) => /^\| `([a-z0-9-]+)` \|/.exec(l)).filter(Boolean).map((m) => m[1]);
  assert.ok(expected.length > 50);
  assert.deepEqual(codes, expected);
  assert.match(await page.$eval('tr.Target', (r) => r.textContent), /CRC fails/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the canvas has the native decoder\'s pixels', async () => {
  const page = await NewPage();
  const paths = PictureFiles.map((f) => join(corpus, f));
  await OpenFiles(page, paths);
  for (const path of paths) {
    const name = basename(path);
    await SelectFile(page, name);
    const native = NativePicture(path);
    const shown = await PagePicture(page);
    assert.equal(native.facts.problem, '', `${name}: decodes natively`);
    assert.deepEqual([shown.width, shown.height, shown.line], [native.facts.width, native.facts.height, native.facts.damage_text], name);
    // A canvas keeps its colours premultiplied by alpha: a translucent pixel's colour comes back
    // within the step that its alpha leaves, a transparent one's not at all.
    let worst = 0;
    for (let i = 0; i < native.rgba.length; i += 4) {
      const a = native.rgba[i + 3];
      assert.equal(shown.pixels[i + 3], a, `${name}: alpha of pixel ${i / 4}`);
      if (a === 0) continue;
      const slack = a === 255 ? 0 : Math.ceil(255 / a);
      for (let k = 0; k < 3; k++) worst = Math.max(worst, Math.abs(shown.pixels[i + k] - native.rgba[i + k]) - slack);
    }
    assert.ok(worst <= 0, `${name}: colours differ by ${worst} beyond the premultiplied step`);
    await page.click('#ImagePane .Close');
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a cut-off file shows its damaged rows hatched', async () => {
  const good = readFileSync(join(corpus, 'pngsuite/basn2c08.png'));
  // Cut in the middle of the image data: the rows after the cut cannot be decoded.
  const idat = good.indexOf('IDAT');
  const cut = join(scratch, 'cut-off.png');
  writeFileSync(cut, good.subarray(0, idat + 4 + Math.floor(good.readUInt32BE(idat - 4) / 2)));
  const native = NativePicture(cut);
  assert.ok(native.facts.damaged_rows > 0 && native.facts.first_damaged_row > 0);
  const page = await NewPage();
  await OpenFiles(page, [cut]);
  const shown = await PagePicture(page);
  assert.equal(shown.line, native.facts.damage_text);
  assert.match(shown.line, /^First damaged row/);
  const w = shown.width;
  const hatchedRows = new Set();
  for (let i = 0; i < shown.hatch.length / 4; i++) if (shown.hatch[4 * i + 3] > 0) hatchedRows.add(Math.floor(i / w));
  const damagedRows = new Set();
  for (let i = 0; i < native.mask.length; i++) if (native.mask[i]) damagedRows.add(Math.floor(i / w));
  assert.deepEqual([...hatchedRows].sort((a, b) => a - b), [...damagedRows].sort((a, b) => a - b));
  assert.equal(Math.min(...hatchedRows), native.facts.first_damaged_row);
  await page.close();
});

// A PNG of `count` chunks: IHDR, one IDAT, `count - 3` small private chunks, IEND.
function ManyChunks(count) {
  const crcTable = Array.from({ length: 256 }, (_, n) => { let c = n; for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1; return c >>> 0; });
  const crc = (buf) => { let c = 0xFFFFFFFF; for (const b of buf) c = crcTable[(c ^ b) & 255] ^ (c >>> 8); return (c ^ 0xFFFFFFFF) >>> 0; };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const ihdr = Buffer.from([0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0]);
  const idat = Buffer.from([0x78, 0x01, 0x01, 0x02, 0x00, 0xfd, 0xff, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01]);
  const filler = chunk('prVt', Buffer.from([1, 2, 3, 4]));
  const parts = [Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', idat)];
  for (let i = 0; i < count - 3; i++) parts.push(filler);
  parts.push(chunk('IEND', Buffer.alloc(0)));
  return Buffer.concat(parts);
}

test('the page stays responsive while a file of 100,000 chunks is checked', async () => {
  const path = join(scratch, 'many-chunks.png');
  writeFileSync(path, ManyChunks(100000));
  const page = await NewPage();
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push(e.duration); })
      .observe({ type: 'longtask', buffered: false });
  });
  await OpenFiles(page, [path]);
  const rows = await page.evaluate(() => Number(document.getElementById('GridSpace').dataset.count));
  assert.equal(rows, 100000);
  // The log of every chunk is long; scrolling to its end only fetches the lines shown.
  await page.click('#ViewComplete');
  await page.waitForSelector('#LogPane:not([hidden]) .LogLine:not([data-pending])');
  await page.evaluate(() => { const s = document.getElementById('LogScroll'); s.scrollTop = s.scrollHeight; });
  await page.waitForFunction(() => /IEND/.test(document.getElementById('LogLines').textContent));
  await page.click('#LogPane .Close');
  const longest = await page.evaluate(() => Math.max(0, ...window.longTasks));
  assert.ok(longest <= 200, `a task of the page took ${longest} ms`);
  const last = await page.evaluate(async () => {
    const s = document.getElementById('GridScroll');
    s.scrollTop = s.scrollHeight;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const rows = document.querySelectorAll('#GridRows .GridRow');
    return rows[rows.length - 1].children[1].textContent;
  });
  assert.equal(last, 'IEND');
  await page.close();
});

test('files that are no PNG, empty or with a huge length get their messages, and the page goes on', async () => {
  const notPng = join(scratch, 'notes.png');
  writeFileSync(notPng, 'These are not the bytes of a picture.\n');
  const empty = join(scratch, 'empty.png');
  writeFileSync(empty, '');
  const huge = join(scratch, 'huge-length.png');
  const good = readFileSync(join(source, 'samples', 'good.png'));
  const patched = Buffer.from(good);
  patched.writeUInt32BE(0xFFFFFFF0, 33);  // the length field of the chunk after IHDR
  writeFileSync(huge, patched);
  const page = await NewPage();
  for (const path of [notPng, empty, huge, join(source, 'samples', 'good.png')]) {
    await OpenFiles(page, [path]);
    const expected = JSON.parse(Cli(cli, ['--json', path]));
    const labels = await Labels(page);
    assert.equal(labels.fatal, expected.fatal === null ? null : Visible(expected.fatal), basename(path));
    const rows = await ReadGrid(page);
    assert.deepEqual(rows.map((r) => r.type), expected.chunks.map((c) => Visible(c.type)), basename(path));
    assert.deepEqual(await ReadLog(page, '#ViewComplete'), CliLog(path, ['--log=complete']).log, basename(path));
  }
  const verdicts = await page.$$eval('#Files li', (ls) => ls.map((l) => l.dataset.verdict));
  assert.deepEqual(verdicts, ['Error', 'Error', 'Error', 'OK']);
  assert.deepEqual(page.problems, []);
  await page.close();
});
