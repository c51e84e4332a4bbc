// The page's pictures for the README and docs/web.md, taken in headless Chromium:
//   node screenshots.mjs SITE_DIR SOURCE_DIR OUT_DIR
// docs/web-screenshot.png: a few files checked, the grid of one and its errors and warnings;
// docs/web-screenshot-image.png: the picture of a file cut off in its image data.
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Serve, Launch, OpenPage, OpenFiles } from './support.mjs';

const [site, source, out] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), 'quillet-shots-'));
const photo = readFileSync(join(source, 'tests/corpus/wuffs/harvesters.png'));
const cut = join(scratch, 'harvesters-cut.png');
writeFileSync(cut, photo.subarray(0, Math.floor(photo.length * 0.62)));

const server = await Serve(site);
const browser = await Launch();
try {
  const page = await OpenPage(browser, server.url);
  await page.setViewport({ width: 1280, height: 760 });
  await OpenFiles(page, ['good.png', 'crc-error.png', 'truncated.png', 'anim.png'].map((f) => join(source, 'samples', f)).concat([cut]));
  await page.evaluate(() => document.querySelectorAll('#Files li')[1].click());
  await page.click('#ViewBoth');
  await page.waitForSelector('#LogPane:not([hidden]) .LogLine:not([data-pending])');
  // The log as a panel over the lower part of the window, so that the grid shows above it.
  await page.addStyleTag({ content: '#LogPane { inset: 330px 40px 20px 300px; }' });
  await page.type('#FindEdit', 'CRC');
  await page.waitForFunction(() => / of /.test(document.getElementById('FindLabel').textContent));
  await page.screenshot({ path: join(out, 'web-screenshot.png') });
  await page.click('#LogPane .Close');
  await page.evaluate(() => document.querySelectorAll('#Files li')[4].click());
  await page.click('#ViewImage');
  await page.waitForFunction(() => !/^Decoding/.test(document.getElementById('DamageLine').textContent));
  const box = await page.$('#ImageCanvas');
  const rect = await box.boundingBox();
  await page.mouse.move(rect.x + rect.width * 0.4, rect.y + rect.height * 0.3);
  await page.waitForFunction(() => /file samples/.test(document.getElementById('PixelLine').textContent));
  await page.screenshot({ path: join(out, 'web-screenshot-image.png') });
} finally {
  await browser.close();
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
}
