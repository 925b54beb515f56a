// The page in Debian's Chromium, headless, driven by puppeteer-core: its
// 25 rows read from the terminal's text for screen readers, keys typed
// into the terminal as a user types them.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error('chromium not found on PATH: apt-get install chromium');
}

export async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'zephran-chromium.'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                '--allow-file-access-from-files'];
  // Chromium's sandbox cannot start as root (CI runs as root).
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
                                           defaultViewport: { width: 1000, height: 700 } });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function openPage(browser, pagePath) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  await page.goto(pathToFileURL(pagePath).href);
  return { page, problems };
}

// The 25 rows as the screen-reader text shows them, blanks at the end dropped.
export async function rows(page) {
  return page.evaluate(() => {
    const tree = document.querySelector('.xterm-accessibility-tree');
    if (!tree) return [];
    return Array.from(tree.children, (row) => row.textContent.replace(/\u00a0/g, ' ').replace(/\s+$/, ''))
        .filter((_, index) => index < 25);
  });
}
