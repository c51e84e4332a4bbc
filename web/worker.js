// The engine's side of the page: every file is checked here, in WebAssembly, so that the page
// never waits on it. The page asks by messages {op, id, ...}; each answer names the request it
// answers (`req`). The report of each file stays here, in the module's memory, and goes to the
// page in pieces: the grid's rows in batches after the check, log lines by range as they are
// scrolled to.
'use strict';
importScripts('quillet.js');

const RowBatch = 2000;
const sessions = new Map();  // file id -> Session
let queue = Promise.resolve();

const engine = QuilletModule({ locateFile: (name) => name });

// What the page says when the module could not do what was asked: a file too large for the
// memory a page's module may have is the one expected case.
function Problem(e) {
  if (e instanceof RangeError || (typeof WebAssembly.Exception === 'function' && e instanceof WebAssembly.Exception))
    return 'Not enough memory to check this file in the page.';
  return 'The check failed in the page: ' + String(e && e.message || e);
}

function Answer(req, body, transfer) { postMessage(Object.assign({ req }, body), transfer || []); }

async function CheckFile(msg) {
  const module = await engine;
  let session = sessions.get(msg.id);
  if (!session) {
    session = new module.Session();
    sessions.set(msg.id, session);
  }
  const started = performance.now();
  session.Buffer(msg.bytes.byteLength).set(new Uint8Array(msg.bytes));
  session.Check(msg.name, !!msg.png3);
  const head = JSON.parse(session.Head());
  head.check_ms = performance.now() - started;
  postMessage({ op: 'head', id: msg.id, run: msg.run, head });
  const count = head.chunk_count;
  for (let first = 0; first < count; first += RowBatch)
    postMessage({ op: 'rows', id: msg.id, run: msg.run, first, rows: JSON.parse(session.Rows(first, RowBatch)) });
  postMessage({ op: 'done', id: msg.id, run: msg.run });
}

const handlers = {
  async check(msg) {
    // Files are checked one after another; each check is one call into the module.
    queue = queue.then(() => CheckFile(msg)).catch((e) =>
      postMessage({ op: 'failed', id: msg.id, run: msg.run, text: Problem(e) }));
  },
  logCount(msg, s) { return { count: s.LogLineCount(msg.view) }; },
  logLines(msg, s) { return { lines: JSON.parse(s.LogLines(msg.view, msg.first, msg.count)) }; },
  logFind(msg, s) { return JSON.parse(s.LogFind(msg.view, msg.needle, msg.limit)); },
  logLineOfChunk(msg, s) { return { line: s.LogLineOfChunk(msg.view, msg.chunk) }; },
  messages(msg, s) { return { messages: JSON.parse(s.Messages(msg.chunk)) }; },
  json(msg, s) { return { json: s.Json() }; },
  decode(msg, s) {
    const facts = JSON.parse(s.Decode());
    const body = { facts, format: JSON.parse(s.Format()) };
    const transfer = [];
    if (!facts.problem) {
      body.rgba = s.Pixels().slice().buffer;
      transfer.push(body.rgba);
      const mask = s.DamageMask();
      if (mask.length) {
        body.mask = mask.slice().buffer;
        transfer.push(body.mask);
      }
    }
    return [body, transfer];
  },
  dropPicture(msg, s) { s.DropPicture(); return {}; },
  samples(msg, s) { return { samples: JSON.parse(s.Samples(msg.x, msg.y)) }; },
  forget(msg) {
    const s = sessions.get(msg.id);
    if (s) { s.delete(); sessions.delete(msg.id); }
    return {};
  },
};

onmessage = async (event) => {
  const msg = event.data;
  const handler = handlers[msg.op];
  if (msg.op === 'check') { handler(msg); return; }
  if (msg.op === 'catalogue') {
    try {
      Answer(msg.req, { entries: JSON.parse((await engine).Catalogue()) });
    } catch (e) {
      Answer(msg.req, { error: Problem(e) });
    }
    return;
  }
  if (!handler) return;
  // Questions about a file wait for its check, which the queue runs first.
  await queue;
  await engine;
  const s = sessions.get(msg.id);
  if (!s && msg.op !== 'forget') { Answer(msg.req, { error: 'no such file' }); return; }
  try {
    const result = handler(msg, s);
    if (Array.isArray(result)) Answer(msg.req, result[0], result[1]);
    else Answer(msg.req, result);
  } catch (e) {
    Answer(msg.req, { error: Problem(e) });
  }
};
