// The explanations page: the engine's message catalogue, asked of the same worker that checks
// files, so that the page and the codes in a report always come from one build.
'use strict';

const SeverityNames = ['error', 'warning', 'notice', 'info'];
const worker = new Worker('worker.js');
worker.onmessage = (event) => {
  const { entries, error } = event.data;
  const status = document.getElementById('CodeStatus');
  if (error || !entries) { status.textContent = 'The catalogue could not be loaded: ' + (error || 'no answer'); return; }
  const esc = (t) => t.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
  let html = '';
  for (const e of entries) {
    const severities = SeverityNames.filter((_, i) => e.severities & (1 << i)).join(', ');
    const messages = e.patterns.map((p) => `<code>${esc(p)}</code>`).join('<br>');
    html += `<tr id="${esc(e.code)}"><td><a href="#${esc(e.code)}"><code>${esc(e.code)}</code></a></td><td>${severities}</td>` +
      `<td>${messages}</td><td>${esc(e.description)}</td><td>${esc(e.source || '\u2014')}</td></tr>`;
  }
  document.querySelector('#CodeTable tbody').innerHTML = html;
  document.getElementById('CodeTable').hidden = false;
  status.textContent = `${entries.length} codes.`;
  ShowTarget();
};

// The row a link named, marked (the rows are made after the page has loaded, so :target
// would never match them).
function ShowTarget() {
  for (const row of document.querySelectorAll('#CodeTable tr.Target')) row.classList.remove('Target');
  const row = location.hash && document.getElementById(decodeURIComponent(location.hash.slice(1)));
  if (!row) return;
  row.classList.add('Target');
  row.scrollIntoView({ block: 'center' });
}
window.addEventListener('hashchange', ShowTarget);
worker.postMessage({ op: 'catalogue', req: 1 });

document.getElementById('CodeFind').addEventListener('input', (e) => {
  const needle = e.target.value.toLowerCase();
  for (const row of document.querySelectorAll('#CodeTable tbody tr'))
    row.hidden = needle !== '' && !row.textContent.toLowerCase().includes(needle);
});
