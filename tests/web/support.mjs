// What the page tests share: a static server on the loopback address for the built site, and
// Debian's Chromium in headless mode driven through puppeteer-core.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.json': 'application/json',
};

// Serves `root` on 127.0.0.1 at a free port; resolves to {url, close}.
export async function Serve(root) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': Types[extname(file)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

export function ChromiumPath() {
  return process.env.QUILLET_CHROMIUM || '/usr/bin/chromium';
}

export async function Launch() {
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-dev-shm-usage', '--mute-audio'];
  // Chromium's sandbox needs user namespaces, which a root session (CI) does not get.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: ChromiumPath(), headless: true, args, protocolTimeout: 120000,
    defaultViewport: { width: 1400, height: 900 } });
}

// A page with the site loaded and the engine ready.
export async function OpenPage(browser, url) {
  const page = await browser.newPage();
  page.setDefaultTimeout(60000);
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  await page.goto(url, { waitUntil: 'load' });
  page.problems = problems;
  return page;
}

// Opens files through the page's file input (as a drop would hand them over) and waits until
// every check is done and its rows are in.
export async function OpenFiles(page, paths) {
  const input = await page.$('#FileInput');
  await input.uploadFile(...paths);
  await page.waitForFunction(() => document.body.dataset.busy === '0' &&
    document.querySelectorAll('#Files li[data-verdict="checking"]').length === 0);
}

export async function WaitIdle(page) {
  await page.waitForFunction(() => document.body.dataset.busy === '0');
}

// quillet-cli's output for one file.
export function Cli(cli, args) {
  try {
    return execFileSync(cli, args, { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    if (typeof e.stdout === 'string') return e.stdout;  // a status of 1 or 2 is a finding, not a failure
    throw e;
  }
}
