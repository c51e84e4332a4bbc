// The page: files in, their reports out, as the desktop program shows them. Every check runs in
// the worker (worker.js); this thread only keeps the grid's rows, compactly, and draws what is
// on screen, so that a file of a million chunks never blocks it.
'use strict';

const $ = (id) => document.getElementById(id);
const worker = new Worker('worker.js');

// ---- Talking to the worker -------------------------------------------------------------------

let nextReq = 1;
const waiting = new Map();
function Ask(op, body) {
  const req = nextReq++;
  return new Promise((resolve, reject) => {
    waiting.set(req, { resolve, reject });
    worker.postMessage(Object.assign({ op, req }, body));
  });
}

worker.onmessage = (event) => {
  const msg = event.data;
  if (msg.req) {
    const w = waiting.get(msg.req);
    waiting.delete(msg.req);
    if (w) msg.error ? w.reject(new Error(msg.error)) : w.resolve(msg);
    return;
  }
  if ((msg.op === 'done' || msg.op === 'failed') && checking && checking.id === msg.id) {
    checking = null;
    SendNext();
  }
  const file = filesById.get(msg.id);
  if (!file || msg.run !== file.run) return;  // an answer for a check that was started again
  if (msg.op === 'head') OnHead(file, msg.head);
  else if (msg.op === 'rows') OnRows(file, msg.first, msg.rows);
  else if (msg.op === 'done') OnDone(file);
  else if (msg.op === 'failed') OnFailed(file, msg.text);
};
worker.onerror = (e) => SetStatus('The engine could not be loaded: ' + (e.message || 'unknown error'));

// ---- Icons: the desktop grid's symbols ------------------------------------------------------

const IconColour = ['rgb(220,0,0)', 'rgb(0,200,220)', 'rgb(240,210,0)', 'rgb(0,170,0)'];
const IconPaths = [
  { d: 'M4 4L12 12M12 4L4 12', w: 3 },
  { d: 'M8 2.5L8 9.5', w: 3, dot: [8, 13.5, 1.6] },
  { d: 'M5 5.5C5 1.5 11.5 1.5 11.2 5.2C11 7.5 8 7.8 8 10', w: 2.6, dot: [8, 13.5, 1.5] },
  { d: 'M3 8.5L6.5 12L13 4', w: 3 },
];
const IconNames = ['Error', 'Warning', 'Notice', 'OK'];
const IconSvg = IconPaths.map((p, i) => {
  const dot = p.dot ? `<circle cx="${p.dot[0]}" cy="${p.dot[1]}" r="${p.dot[2]}" fill="${IconColour[i]}" stroke="#282828" stroke-width="1.2"/>` : '';
  return `<svg class="Icon" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">` +
    `<path d="${p.d}" fill="none" stroke="#282828" stroke-width="${p.w + 1.6}" stroke-linecap="round" stroke-linejoin="round"/>` +
    `<path d="${p.d}" fill="none" stroke="${IconColour[i]}" stroke-width="${p.w}" stroke-linecap="round" stroke-linejoin="round"/>${dot}</svg>`;
});
function Icon(index, title) { return `<span title="${title}" data-icon="${IconNames[index]}">${IconSvg[index]}</span>`; }

function Escape(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
}
// Control characters as the command line shows them, so that a row or a line never breaks.
function Visible(text) {
  return text.replace(/[\x00-\x1f\x7f-\x9f]/g, (c) => '\\x' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'));
}

// ---- Rows, kept compactly: a million rows are a few typed arrays ----------------------------

class RowStore {
  constructor() {
    this.count = 0;
    this.capacity = 0;
    this.texts = [];
    this.textIndex = new Map();
    this.Grow(16);
  }
  Grow(capacity) {
    const grow = (Type, old) => { const a = new Type(capacity); if (old) a.set(old.subarray(0, this.count)); return a; };
    this.number = grow(Int32Array, this.number);
    this.length = grow(Int32Array, this.length);
    this.offset = grow(Float64Array, this.offset);
    this.flags = grow(Uint8Array, this.flags);   // bit 0 CRC ok, bit 1 ok, bits 2-3 worst severity
    this.type = grow(Uint32Array, this.type);    // index in texts
    this.contents = grow(Uint32Array, this.contents);
    this.capacity = capacity;
  }
  Intern(text) {
    let i = this.textIndex.get(text);
    if (i === undefined) { i = this.texts.length; this.texts.push(text); this.textIndex.set(text, i); }
    return i;
  }
  Add(rows) {
    while (this.count + rows.length > this.capacity) this.Grow(this.capacity * 2);
    for (const [number, type, length, offset, crcOk, worst, ok, contents] of rows) {
      const i = this.count++;
      this.number[i] = number;
      this.type[i] = this.Intern(type);
      this.length[i] = length;
      this.offset[i] = offset;
      this.flags[i] = (crcOk ? 1 : 0) | (ok ? 2 : 0) | (worst << 2);
      this.contents[i] = this.Intern(contents);
    }
  }
  Row(i) {
    const f = this.flags[i];
    return {
      number: this.number[i], type: this.texts[this.type[i]], length: this.length[i], offset: this.offset[i],
      crcOk: (f & 1) !== 0, ok: (f & 2) !== 0, worst: f >> 2, contents: this.texts[this.contents[i]],
    };
  }
}

// ---- Files ------------------------------------------------------------------------------------

const files = [];
const filesById = new Map();
let current = null;
let nextId = 1;
let png3 = false;

function Busy() {
  let busy = 0;
  for (const f of files) if (!f.done) busy++;
  document.body.dataset.busy = String(busy);
}

function AddFiles(list) {
  const added = [];
  for (const blob of list) {
    const file = { id: nextId++, name: blob.name, blob, run: 0, head: null, rows: null, done: false };
    files.push(file);
    filesById.set(file.id, file);
    added.push(file);
  }
  // The lines of many files go into the list at once.
  const lines = document.createDocumentFragment();
  for (const file of added) lines.appendChild(FileItem(file));
  $('Files').appendChild(lines);
  for (const file of added) StartCheck(file, false);
  Busy();
  SendNext();
  $('DropHint').hidden = files.length > 0;
  if (added.length) Select(added[0]);
}

// Files go to the worker one at a time, each read when its turn comes, so that many large files
// dropped at once are never all in memory twice.
const checkQueue = [];
let checking = null;  // the file the worker is checking

function StartCheck(file, update = true) {
  file.run++;
  file.head = null;
  file.rows = new RowStore();
  file.done = false;
  file.failed = null;
  file.firstRowsMs = null;
  if (!file.queued) checkQueue.push(file);
  file.queued = true;
  if (!update) return;
  Busy();
  FileItem(file);
  SendNext();
}

async function SendNext() {
  if (checking || !checkQueue.length) return;
  const file = checkQueue.shift();
  file.queued = false;
  checking = file;
  const run = file.run;
  file.started = performance.now();
  let bytes;
  try {
    bytes = await file.blob.arrayBuffer();
  } catch (e) {
    checking = null;
    OnFailed(file, "Can't access file!");
    SendNext();
    return;
  }
  worker.postMessage({ op: 'check', id: file.id, run, name: file.name, png3, bytes }, [bytes]);
}

function Verdict(file) {
  if (file.failed) return { icon: 0, text: file.failed };
  const h = file.head;
  if (!h) return { icon: -1, text: 'checking...' };
  if (h.fatal) return { icon: 0, text: h.fatal };
  if (h.error_count > 0) return { icon: 0, text: `${h.error_count} error${h.error_count === 1 ? '' : 's'}, ${h.warning_count} warning${h.warning_count === 1 ? '' : 's'}` };
  if (h.warning_count > 0) return { icon: 1, text: `${h.warning_count} warning${h.warning_count === 1 ? '' : 's'}` };
  return { icon: 3, text: 'no errors or warnings' };
}

// The file's line in the list, made (the caller puts it in the list) or brought up to date.
function FileItem(file) {
  let li = file.li;
  if (!li) {
    li = file.li = document.createElement('li');
    li.dataset.id = file.id;
    li.onclick = () => Select(file);
  }
  const v = Verdict(file);
  li.dataset.verdict = v.icon < 0 ? 'checking' : IconNames[v.icon];
  li.classList.toggle('Current', file === current);
  li.title = file.name + ': ' + v.text;
  li.innerHTML = (v.icon >= 0 ? Icon(v.icon, v.text) : '<span class="Icon"></span>') +
    `<span class="Text"><span class="Name">${Escape(file.name)}</span><span class="Verdict">${Escape(Visible(v.text))}</span></span>`;
  return li;
}

function Select(file) {
  const before = current;
  current = file;
  if (before && before.li) before.li.classList.remove('Current');
  if (file.li) file.li.classList.add('Current');
  CloseLog();
  CloseImage();
  RenderLabels();
  gridSelected = -1;
  $('GridScroll').scrollTop = 0;
  RenderGrid();
}

function OnHead(file, head) {
  file.head = head;
  FileItem(file);
  if (file === current) RenderLabels();
}

function OnRows(file, first, rows) {
  file.rows.Add(rows);
  if (file.firstRowsMs === null) {
    file.firstRowsMs = performance.now() - file.started;
    performance.mark('quillet-first-rows');
  }
  if (file === current) { RenderGridSoon(); RenderLabels(); }
}

function OnDone(file) {
  file.done = true;
  file.doneMs = performance.now() - file.started;
  Busy();
  FileItem(file);
  if (file === current) { RenderLabels(); RenderGridSoon(); }
}

function OnFailed(file, text) {
  file.failed = text;
  file.done = true;
  Busy();
  FileItem(file);
  if (file === current) RenderLabels();
}

// The labels of the main window, as the report gives them: after an early end the errors count
// it as one more and the warnings stay empty.
function RenderLabels() {
  const f = current;
  const h = f && f.head;
  $('FileLabel').textContent = f ? f.name : '';
  $('SizeLabel').textContent = h ? h.size_label : '';
  const stopped = h && h.fatal !== null;
  $('ErrorsLabel').textContent = h ? h.errors_label : '';
  $('WarningsLabel').textContent = h ? h.warnings_label : '';
  $('ErrorsImage').innerHTML = h ? Icon(h.error_count > 0 || stopped ? 0 : 3, h.error_count > 0 || stopped ? 'Errors' : 'No errors') : '';
  $('WarningsImage').innerHTML = h && !stopped ? Icon(h.warning_count > 0 ? 1 : 3, h.warning_count > 0 ? 'Warnings' : 'No warnings') : '';
  $('ModeLabel').textContent = png3 ? 'PNG3 mode' : '';
  const banner = $('FatalBanner');
  const fatal = f && (f.failed || (h && h.fatal));
  banner.hidden = !fatal;
  banner.textContent = fatal ? Visible(fatal) : '';
  if (!f) SetStatus('');
  else if (f.failed) SetStatus('');
  else if (!h) SetStatus('Checking...');
  else if (!f.done) SetStatus(`Checked in ${h.check_ms.toFixed(0)} ms; rows ${f.rows.count} of ${h.chunk_count}...`);
  else SetStatus(`${h.chunk_count} chunk${h.chunk_count === 1 ? '' : 's'}, checked in ${h.check_ms.toFixed(0)} ms`);
  const ready = !!(f && f.done && h);
  for (const id of ['ViewComplete', 'ViewErrors', 'ViewWarnings', 'ViewBoth', 'ViewImage', 'DownloadJson']) $(id).disabled = !ready;
}
function SetStatus(text) { $('Status').textContent = text; }

// ---- Long lists: only the lines on screen are in the document ---------------------------------

// Browsers cap an element's height (some near 17 million pixels): a list taller than this one
// scrolls through a space of this height, its scroll position scaled to the line shown on top.
const MaxSpace = 15000000;

function SetSpace(space, count, unit) {
  space.style.height = Math.min(count * unit, MaxSpace) + 'px';
  space.dataset.count = String(count);
}
// The line at the top of the view, with its fraction.
function TopLine(scroll, count, unit) {
  if (count * unit <= MaxSpace) return scroll.scrollTop / unit;
  const range = MaxSpace - scroll.clientHeight;
  return range > 0 ? (scroll.scrollTop / range) * Math.max(0, count - scroll.clientHeight / unit) : 0;
}
function ScrollToLine(scroll, count, unit, line) {
  if (count * unit <= MaxSpace) { scroll.scrollTop = line * unit; return; }
  const lines = Math.max(1, count - scroll.clientHeight / unit);
  scroll.scrollTop = (Math.min(line, lines) / lines) * (MaxSpace - scroll.clientHeight);
}
// The lines to draw [first, last) and where their box goes.
function Window(scroll, count, unit) {
  const top = TopLine(scroll, count, unit);
  const first = Math.floor(top);
  const last = Math.min(count, first + Math.ceil(scroll.clientHeight / unit) + 2);
  return { first, last, boxTop: scroll.scrollTop - (top - first) * unit };
}

// ---- The grid ---------------------------------------------------------------------------------

const RowHeight = 22;
let gridSelected = -1;
let gridPending = false;

function RenderGridSoon() {
  if (gridPending) return;
  gridPending = true;
  requestAnimationFrame(() => { gridPending = false; RenderGrid(); });
}

function RenderGrid() {
  const store = current ? current.rows : null;
  const count = store ? store.count : 0;
  const scroll = $('GridScroll');
  SetSpace($('GridSpace'), count, RowHeight);
  const { first, last, boxTop } = Window(scroll, count, RowHeight);
  const box = $('GridRows');
  box.style.top = boxTop + 'px';
  let html = '';
  for (let i = first; i < last; i++) {
    const r = store.Row(i);
    html += `<div class="GridRow${i === gridSelected ? ' Current' : ''}" role="row" data-row="${i}">` +
      `<span class="CNum">${r.number}</span><span class="CType" title="${Escape(Visible(r.type))}">${Escape(Visible(r.type))}</span>` +
      `<span class="CLen">${r.length < 0 ? '' : r.length}</span><span class="COff" title="offset ${r.offset} (0x${r.offset.toString(16).toUpperCase()})">${r.offset}</span>` +
      `<span class="CCrc" data-crc="${r.crcOk ? 'ok' : 'bad'}">${Icon(r.crcOk ? 3 : 0, r.crcOk ? 'CRC ok' : 'CRC error')}</span>` +
      `<span class="COk" data-worst="${r.worst}">${Icon(r.worst, 'Worst finding: ' + IconNames[r.worst])}</span>` +
      `<span class="CCon" title="${Escape(Visible(r.contents))}">${Escape(Visible(r.contents))}</span></div>`;
  }
  box.innerHTML = html;
}

$('GridScroll').addEventListener('scroll', RenderGridSoon, { passive: true });
window.addEventListener('resize', RenderGridSoon);
$('GridRows').addEventListener('click', (e) => {
  const row = e.target.closest('.GridRow');
  if (!row) return;
  gridSelected = Number(row.dataset.row);
  RenderGrid();
  OpenChunkLog(gridSelected);
});
$('PNGGrid').addEventListener('keydown', (e) => {
  if (!current) return;
  const count = current.rows.count;
  if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    gridSelected = Math.max(0, Math.min(count - 1, gridSelected + (e.key === 'ArrowDown' ? 1 : -1)));
    const scroll = $('GridScroll');
    const shown = Math.floor(scroll.clientHeight / RowHeight);
    const top = TopLine(scroll, count, RowHeight);
    if (gridSelected < top) ScrollToLine(scroll, count, RowHeight, gridSelected);
    else if (gridSelected + 1 > top + shown) ScrollToLine(scroll, count, RowHeight, gridSelected + 1 - shown);
    RenderGrid();
    e.preventDefault();
  } else if ((e.key === 'Enter' || e.key === ' ') && gridSelected >= 0) {
    OpenChunkLog(gridSelected);
    e.preventDefault();
  }
});

// ---- Log views --------------------------------------------------------------------------------

const LineHeight = 18;
const ViewTitles = ['Complete log', 'Errors only', 'Warnings only', 'Errors and warnings'];
let log = null;  // {file, view (0-3, or -1 for one chunk), count, pages: Map, lines (one chunk), matches}

const LinePage = 500;

async function OpenLog(view) {
  const file = current;
  const { count } = await Ask('logCount', { id: file.id, view });
  ShowLog({ file, view, count, title: `${ViewTitles[view]}: ${file.name}` });
}

async function OpenChunkLog(index) {
  const file = current;
  const { messages } = await Ask('messages', { id: file.id, chunk: index });
  const prefix = ['Error: ', 'Warning: ', '', ''];
  const lines = messages.map(([sev, code, text]) => [sev, prefix[sev] + text, index, code]);
  ShowLog({ file, view: -1, count: lines.length, lines, title: `Chunk #${file.rows.number[index]}: ${file.name}` });
}

function ShowLog(state) {
  log = Object.assign({ pages: new Map(), matches: null, matchAt: -1 }, state);
  $('LogTitle').textContent = state.title;
  $('LogPane').hidden = false;
  $('LogScroll').scrollTop = 0;
  $('FindLabel').textContent = '';
  RenderLog();
  if ($('FindEdit').value) Find();
}

function CloseLog() { $('LogPane').hidden = true; log = null; }

// Lines [first, last) of the open log, from its pages; a page not here yet is asked for.
function LogLine(i) {
  if (log.lines) return log.lines[i];
  const page = log.pages.get(Math.floor(i / LinePage));
  return page && page !== 'asked' ? page[i % LinePage] : null;
}

function FetchPage(p) {
  const state = log;
  if (state.lines || state.pages.has(p)) return;
  state.pages.set(p, 'asked');
  Ask('logLines', { id: state.file.id, view: state.view, first: p * LinePage, count: LinePage }).then(({ lines }) => {
    state.pages.set(p, lines);
    if (log === state) RenderLog();
  });
}

function LineHtml(line) {
  const [sev, text, , code] = line;
  let body = Escape(Visible(text));
  const needle = $('FindEdit').value;
  if (needle) {
    const lower = Visible(text).toLowerCase();
    const n = needle.toLowerCase();
    let out = '', at = 0, k;
    const plain = Visible(text);
    while ((k = lower.indexOf(n, at)) >= 0) { out += Escape(plain.slice(at, k)) + '<mark>' + Escape(plain.slice(k, k + n.length)) + '</mark>'; at = k + n.length; }
    body = out + Escape(plain.slice(at));
  }
  if (code) body += `<a class="Code" href="explanations.html#${encodeURIComponent(code)}" target="_blank" title="What this message means">${Escape(code)}</a>`;
  return { cls: sev >= 0 ? ' Sev' + sev : ' Sep', body };
}

function RenderLog() {
  if (!log) return;
  const scroll = $('LogScroll');
  SetSpace($('LogSpace'), log.count, LineHeight);
  const { first, last, boxTop } = Window(scroll, log.count, LineHeight);
  for (let p = Math.floor(first / LinePage); p <= Math.floor(Math.max(first, last - 1) / LinePage); p++) FetchPage(p);
  const matched = log.matchSet || new Set();
  const currentLine = log.matches && log.matchAt >= 0 ? log.matches[log.matchAt] : -1;
  let html = '';
  for (let i = first; i < last; i++) {
    const line = LogLine(i);
    if (!line) { html += `<div class="LogLine" data-line="${i}" data-pending="1"> </div>`; continue; }
    const { cls, body } = LineHtml(line);
    const mark = i === currentLine ? ' CurrentMatch' : matched.has(i) ? ' Match' : '';
    html += `<div class="LogLine${cls}${mark}" data-line="${i}">${body}</div>`;
  }
  const box = $('LogLines');
  box.style.top = boxTop + 'px';
  box.innerHTML = html;
}
$('LogScroll').addEventListener('scroll', () => requestAnimationFrame(RenderLog), { passive: true });

async function Find() {
  if (!log) return;
  const needle = $('FindEdit').value;
  const state = log;
  if (!needle) { state.matches = null; state.matchSet = null; $('FindLabel').textContent = ''; RenderLog(); return; }
  let found;
  if (state.lines) {
    const n = needle.toLowerCase();
    const lines = [];
    state.lines.forEach((l, i) => { if (Visible(l[1]).toLowerCase().includes(n)) lines.push(i); });
    found = { count: lines.length, lines };
  } else {
    found = await Ask('logFind', { id: state.file.id, view: state.view, needle, limit: 100000 });
  }
  if (log !== state || $('FindEdit').value !== needle) return;
  state.matches = found.lines;
  state.matchSet = new Set(found.lines);
  state.matchAt = found.lines.length ? 0 : -1;
  $('FindLabel').textContent = found.count === 0 ? 'Not found' : `${found.count} match${found.count === 1 ? '' : 'es'}`;
  GoToMatch(0);
}

function GoToMatch(step) {
  if (!log || !log.matches || !log.matches.length) return;
  log.matchAt = (log.matchAt + step + log.matches.length) % log.matches.length;
  const line = log.matches[log.matchAt];
  const scroll = $('LogScroll');
  const top = TopLine(scroll, log.count, LineHeight);
  const shown = scroll.clientHeight / LineHeight;
  if (line < top || line + 1 > top + shown) ScrollToLine(scroll, log.count, LineHeight, Math.max(0, line - Math.floor(shown / 3)));
  $('FindLabel').textContent = `${log.matchAt + 1} of ${log.matches.length}`;
  RenderLog();
}

let findTimer = 0;
$('FindEdit').addEventListener('input', () => { clearTimeout(findTimer); findTimer = setTimeout(Find, 150); });
$('FindEdit').addEventListener('keydown', (e) => { if (e.key === 'Enter') { GoToMatch(e.shiftKey ? -1 : 1); e.preventDefault(); } });
$('FindNextButton').onclick = () => GoToMatch(1);
$('FindPrevButton').onclick = () => GoToMatch(-1);

async function LogText() {
  const state = log;
  if (state.lines) return state.lines.map((l) => l[1]).join('\n') + '\n';
  const parts = [];
  for (let first = 0; first < state.count; first += 20000) {
    const { lines } = await Ask('logLines', { id: state.file.id, view: state.view, first, count: 20000 });
    parts.push(lines.map((l) => l[1]).join('\n'));
  }
  return parts.join('\n') + (parts.length ? '\n' : '');
}
$('LogSave').onclick = async () => {
  if (!log) return;
  const name = log.file.name.replace(/\.[^.]*$/, '') + (log.view < 0 ? '-chunk' : ['-log', '-errors', '-warnings', '-errors-warnings'][log.view]) + '.txt';
  Download(new Blob([await LogText()], { type: 'text/plain;charset=utf-8' }), name);
};

$('ViewComplete').onclick = () => OpenLog(0);
$('ViewErrors').onclick = () => OpenLog(1);
$('ViewWarnings').onclick = () => OpenLog(2);
$('ViewBoth').onclick = () => OpenLog(3);

// ---- The picture ------------------------------------------------------------------------------

let picture = null;  // {file, width, height, rgba, zoom}

async function OpenImage() {
  const file = current;
  $('ImagePane').hidden = false;
  $('DamageLine').textContent = 'Decoding...';
  $('PixelLine').textContent = '';
  let answer;
  try {
    answer = await Ask('decode', { id: file.id });
  } catch (e) {
    $('DamageLine').textContent = e.message;
    return;
  }
  if (current !== file) return;
  const { facts } = answer;
  const canvas = $('ImageCanvas');
  const hatch = $('DamageCanvas');
  if (facts.problem) {
    canvas.width = canvas.height = hatch.width = hatch.height = 0;
    picture = null;
    $('DamageLine').textContent = Visible(facts.problem);
    return;
  }
  const { width, height } = facts;
  canvas.width = hatch.width = width;
  canvas.height = hatch.height = height;
  const rgba = new Uint8ClampedArray(answer.rgba);
  canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
  hatch.getContext('2d').clearRect(0, 0, width, height);
  picture = { file, width, height, rgba, format: answer.format, damaged: answer.mask ? new Uint8Array(answer.mask) : null, zoom: 1, period: 0 };
  $('DamageLine').textContent = facts.damage_text;
  ZoomFit();
}

// Damaged pixels get red diagonal stripes, as the desktop window hatches them: about 8 screen
// pixels apart at any zoom, so the stripes are drawn anew when the zoom changes their spacing.
function DrawHatch() {
  const { width, height, damaged: mask } = picture;
  const period = Math.max(4, Math.round(8 / picture.zoom));
  if (!mask || period === picture.period) return;
  picture.period = period;
  const stripe = Math.max(2, Math.round(period * 3 / 8));
  const ctx = $('DamageCanvas').getContext('2d');
  const image = ctx.createImageData(width, height);
  const d = image.data;
  for (let y = 0, i = 0; y < height; y++)
    for (let x = 0; x < width; x++, i++)
      if (mask[i] && (x + y) % period < stripe) { d[4 * i] = 220; d[4 * i + 3] = 210; }
  ctx.putImageData(image, 0, 0);
}

function SetZoom(zoom) {
  if (!picture) return;
  picture.zoom = Math.max(1 / 64, Math.min(64, zoom));
  const w = Math.max(1, Math.round(picture.width * picture.zoom));
  const h = Math.max(1, Math.round(picture.height * picture.zoom));
  for (const c of [$('ImageCanvas'), $('DamageCanvas')]) { c.style.width = w + 'px'; c.style.height = h + 'px'; }
  $('ImageStage').style.width = w + 'px';
  $('ImageStage').style.height = h + 'px';
  $('ZoomLabel').textContent = Math.round(picture.zoom * 100) + '%';
  $('DamageCanvas').style.imageRendering = picture.zoom < 1 ? 'auto' : 'pixelated';
  DrawHatch();
}
function ZoomFit() {
  if (!picture) return;
  const s = $('ImageScroll');
  SetZoom(Math.min(1, (s.clientWidth - 4) / picture.width, (s.clientHeight - 4) / picture.height));
}
function ZoomStep(up) { if (picture) SetZoom(picture.zoom * (up ? 2 : 0.5)); }

function CloseImage() {
  if (picture) Ask('dropPicture', { id: picture.file.id });
  $('ImagePane').hidden = true;
  picture = null;
}

const ColourTypeNames = { 0: 'grey', 2: 'RGB', 3: 'palette index', 4: 'grey, alpha', 6: 'RGBA' };
let sampleAsk = 0;
$('ImageStage').addEventListener('mousemove', (e) => {
  if (!picture) return;
  const rect = $('ImageCanvas').getBoundingClientRect();
  const x = Math.floor((e.clientX - rect.left) / picture.zoom);
  const y = Math.floor((e.clientY - rect.top) / picture.zoom);
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
  const i = 4 * (y * picture.width + x);
  const p = picture.rgba;
  const base = `x ${x}, y ${y}: RGBA ${p[i]} ${p[i + 1]} ${p[i + 2]} ${p[i + 3]}`;
  if (picture.damaged && picture.damaged[y * picture.width + x]) { $('PixelLine').textContent = base + ' (damaged row)'; return; }
  $('PixelLine').textContent = base;
  const ask = ++sampleAsk;
  const state = picture;
  Ask('samples', { id: state.file.id, x, y }).then(({ samples }) => {
    if (ask !== sampleAsk || picture !== state || !samples.length) return;
    const [depth, type] = state.format;
    $('PixelLine').textContent = `${base}; file samples (${ColourTypeNames[type] || 'type ' + type}, ${depth}-bit): ${samples.join(' ')}`;
  });
});

$('ViewImage').onclick = OpenImage;
$('ZoomFit').onclick = ZoomFit;
$('ZoomOne').onclick = () => SetZoom(1);
$('ZoomIn').onclick = () => ZoomStep(true);
$('ZoomOut').onclick = () => ZoomStep(false);

// ---- JSON, panes, keys, opening files --------------------------------------------------------

function Download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

$('DownloadJson').onclick = async () => {
  const file = current;
  const { json } = await Ask('json', { id: file.id });
  Download(new Blob([json, '\n'], { type: 'application/json' }), file.name + '.json');
};

for (const pane of document.querySelectorAll('.Pane'))
  pane.querySelector('.Close').onclick = () => (pane.id === 'LogPane' ? CloseLog() : CloseImage());

document.addEventListener('keydown', (e) => {
  const ctrl = e.ctrlKey || e.metaKey;
  if (e.key === 'Escape') { if (!$('LogPane').hidden) CloseLog(); else if (!$('ImagePane').hidden) CloseImage(); return; }
  if (!$('LogPane').hidden) {
    if (e.key === 'F3') { GoToMatch(e.shiftKey ? -1 : 1); e.preventDefault(); }
    if (ctrl && e.key === 'f') { $('FindEdit').focus(); $('FindEdit').select(); e.preventDefault(); }
    return;
  }
  if (!$('ImagePane').hidden && ctrl) {
    const act = { '0': ZoomFit, '1': () => SetZoom(1), '+': () => ZoomStep(true), '=': () => ZoomStep(true), '-': () => ZoomStep(false) }[e.key];
    if (act) { act(); e.preventDefault(); }
    return;
  }
  if (ctrl && e.key === 'o') { $('FileInput').click(); e.preventDefault(); }
  if (ctrl && e.key === 'i' && current && current.done) { OpenImage(); e.preventDefault(); }
});

$('FileInput').addEventListener('change', (e) => { AddFiles(Array.from(e.target.files)); e.target.value = ''; });

$('Png3Switch').addEventListener('change', (e) => {
  png3 = e.target.checked;
  // Every file is checked again in the new mode.
  for (const file of files) StartCheck(file);
  if (current) Select(current);
});

let dragDepth = 0;
window.addEventListener('dragenter', (e) => { if (e.dataTransfer.types.includes('Files')) { dragDepth++; $('DropVeil').hidden = false; e.preventDefault(); } });
window.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; $('DropVeil').hidden = true; } });
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  $('DropVeil').hidden = true;
  const dropped = Array.from(e.dataTransfer.files);
  if (dropped.length) AddFiles(dropped);
});

Busy();
RenderLabels();
