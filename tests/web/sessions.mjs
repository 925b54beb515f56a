// The web page played whole in headless Chromium, as the terminal tests
// play the program in tmux: the same screens, keys, breaks and end, and
// the user's own dictionary.
//   node sessions.mjs PAGE ZEPHRAN_LISTS [CASE...]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser, openPage, Session } from './browser.mjs';
import { fill, texts } from './shown.mjs';

const [pagePath, builderPath, ...chosen] = process.argv.slice(2);
const nativeBuilder = resolve(builderPath);
const screensFolder = join(dirname(fileURLToPath(import.meta.url)), '..', 'support', 'screens');

function screen(name) {
  const rows = readFileSync(join(screensFolder, name), 'utf8').split('\n');
  return rows.slice(0, 25);
}

async function withPage(play) {
  const browser = await openBrowser();
  try {
    const { page, problems } = await openPage(browser.browser, pagePath);
    const session = new Session(page, problems);
    await play(session, page);
    if (problems.length > 0) throw new Error(`the page reported: ${problems.join('; ')}`);
  } finally {
    await browser.close();
  }
}

// The names in the folder the program runs in, in the page's file system.
function programFiles(page) {
  return page.evaluate(() => program.FS.readdir('.').filter((name) => name !== '.' && name !== '..'));
}

async function expectNoResultsFile(session, page) {
  if ((await programFiles(page)).includes(texts.results_file)) await session.fail('a results file was left behind');
}

async function expectEndedWith(session, status) {
  await session.waitForEnd();
  const shown = await session.page.evaluate(() => document.getElementById('ended').dataset.status);
  if (shown !== String(status)) await session.fail(`the program ended with ${shown}, wanted ${status}`);
}

// What zephran-lists on this machine says of a dictionary, run as the page
// runs it: in the dictionary's folder, into a folder "lists" there.
function builderSays(name, bytes) {
  const folder = mkdtempSync(join(tmpdir(), 'zephran-web-lists.'));
  try {
    writeFileSync(join(folder, name), bytes);
    mkdirSync(join(folder, 'lists'));
    const command = `"${nativeBuilder}" --output lists -- "${name === '-' ? './-' : name}" 2>&1; true`;
    return execFileSync('sh', ['-c', command], { cwd: folder, encoding: 'utf8' }).replace(/\n$/, '');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function dropFile(page, name, bytes) {
  return page.evaluate((fileName, content) => {
    const dropped = new DataTransfer();
    dropped.items.add(new File([new Uint8Array(content)], fileName));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  }, name, Array.from(bytes));
}

async function chooseFile(page, name, bytes) {
  const folder = mkdtempSync(join(tmpdir(), 'zephran-web-choice.'));
  const path = join(folder, name);
  writeFileSync(path, bytes);
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#choose-dictionary')]);
  await chooser.accept([path]);
  return () => rmSync(folder, { recursive: true, force: true });
}

async function listsInUse(session, wanted) {
  const deadline = Date.now() + 10000;
  let shown;
  while ((shown = await session.page.evaluate(() => document.getElementById('lists-in-use').textContent)) !== wanted) {
    if (Date.now() > deadline) await session.fail(`the page says '${shown}', wanted '${wanted}'`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function builderReport(session) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const report = await session.page.evaluate(() => {
      const shown = document.getElementById('builder');
      return shown.hidden ? null : { text: shown.textContent, refused: shown.classList.contains('refused') };
    });
    if (report) return report;
    if (Date.now() > deadline) await session.fail('the page showed nothing of the list builder');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// One word looked up from the title screen: the rows of its answer.
async function lookUp(session, word) {
  await session.expectScreen(screen('title'));
  await session.type('x1');
  await session.waitFor(`${fill(texts.entry_prompt, 1)} `);
  await session.type(word);
  await session.press('Enter');
  await session.waitFor(texts.completed);
  await session.expectAt(2, 1, `${fill(texts.entry_prompt, 1)} ${word}`);
  return (await session.rows())[3];
}

const cases = {
  // Every screen of a run, whole, with keys the menus do not take, keys
  // typed ahead, the end and a start again without a reload.
  async full_cycle(session, page) {
    await session.waitFor(texts.press_any_key);
    await session.expectScreen(screen('title'));
    await session.expectCursor(22, 53);

    await session.type('x');
    await session.expectScreen(screen('number_menu'));
    // Cursor and function keys come as 0 and a scan code: the menu only
    // draws itself again, as for any key it does not take. Insert and F5
    // are sent as ESC [ 2 ~ and ESC [ 1 5 ~: taken byte by byte, their
    // digits would choose a batch.
    await session.type('z');
    await session.press('ArrowUp', 'F1', 'Home', 'Insert', 'F5', 'F12');
    await session.settle();
    await session.expectScreen(screen('number_menu'));
    await session.expectCursor(16, 42);

    await session.type('2');
    await session.waitFor(`${fill(texts.entry_prompt, 1)} `);
    await session.expectCursor(2, 32);
    await session.type('Stapler');
    await session.press('Enter');
    await session.waitFor(`${fill(texts.entry_prompt, 2)} `);
    await session.press('Enter');
    await session.expectScreen(screen('stapler_and_empty'));
    await session.expectCursor(24, 52);
    await expectNoResultsFile(session, page);

    await session.type('x');
    await session.expectScreen(screen('again_menu'));
    await session.press('ArrowDown', 'F10');
    await session.settle();
    await session.expectScreen(screen('again_menu'));

    // Back to the title; its key, the batch size and three words typed at once.
    await session.type('1');
    await session.expectScreen(screen('title'));
    await session.page.keyboard.type('x3one\rtwo\rthree\r');
    await session.waitFor(texts.completed);
    await session.expectAt(2, 1, `${fill(texts.entry_prompt, 1)} one`);
    await session.expectAt(10, 1, `${fill(texts.entry_prompt, 3)} three`);
    await session.type('x');
    await session.expectScreen(screen('again_menu'));

    await session.type('2');
    await session.expectScreen(screen('closing'));
    await expectEndedWith(session, 0);
    await expectNoResultsFile(session, page);
    // Keys after the end go nowhere; the page starts the program afresh.
    await session.type('x');
    await page.click('#start-again');
    await session.waitFor(texts.press_any_key);
    await session.expectScreen(screen('title'));
    await session.type('x');
    await session.expectScreen(screen('number_menu'));
  },

  // Backspace takes a whole character: a wide one, one with a combining mark.
  async entry_line(session) {
    await session.waitFor(texts.press_any_key);
    await session.type('x1');
    await session.waitFor(`${fill(texts.entry_prompt, 1)} `);
    // Typed as the terminal is given it, as with an input method.
    await session.page.evaluate(() => terminal.input('漢字e\u0301x'));
    await session.waitFor('x');
    await session.settle();
    const prompt = fill(texts.entry_prompt, 1);
    const shown = [`${prompt} 漢字e\u0301x`, `${prompt} 漢字e\u0301`, `${prompt} 漢字e`, `${prompt} 漢字`,
                   `${prompt} 漢`, prompt, prompt];
    const columns = [38, 37, 37, 36, 34, 32, 32];
    for (const [step, text] of shown.entries()) {
      if (step > 0) await session.press('Backspace');
      await session.expectRow(2, text);
      await session.expectCursor(2, columns[step]);
    }
    await session.type('tea');
    await session.press('Enter');
    await session.waitFor(texts.completed);
    await session.expectAt(4, 1, 'ate');
  },

  // Ctrl-C ends the program as a break does, at a menu and in an entry.
  async break_at_menu(session, page) {
    await session.waitFor(texts.press_any_key);
    await session.type('x');
    await session.waitFor(texts.number_question);
    await session.controlKey('c');
    await expectEndedWith(session, 130);
    await expectNoResultsFile(session, page);
  },

  // Ctrl-C typed while a search runs: the break is taken before anything
  // more is drawn, and the results file goes with it.
  async break_in_search(session, page) {
    await session.waitFor(texts.press_any_key);
    await session.type('x1');
    await session.waitFor(`${fill(texts.entry_prompt, 1)} `);
    await session.type('Stapler');
    await page.evaluate(() => keys.add([0x0d, 0x03]));
    await expectEndedWith(session, 130);
    await expectNoResultsFile(session, page);
    if ((await session.rows()).some((row) => row.includes(texts.answers_header))) {
      await session.fail('the search was reported after the break');
    }
  },

  // A dictionary dropped on the page: the builder's summary as the command
  // gives it, its lists used, kept after a reload, and the way back.
  async own_dictionary(session, page) {
    const dictionary = Buffer.from('lemon\nmelon\nqwzxy\nPlaster\nzebra\nzebra\n');
    await session.waitFor(texts.press_any_key);
    await dropFile(page, 'mine.txt', dictionary);
    const report = await builderReport(session);
    if (report.refused) await session.fail(`the dictionary was refused: ${report.text}`);
    const wanted = builderSays('mine.txt', dictionary);
    if (report.text !== wanted) await session.fail(`the builder said:\n${report.text}\nwanted:\n${wanted}`);
    await listsInUse(session, 'Word lists: made from mine.txt');
    if ((await lookUp(session, 'yxzwq')) !== 'qwzxy') await session.fail('the dropped dictionary was not used');

    await page.reload();
    await listsInUse(session, 'Word lists: made from mine.txt');
    if ((await lookUp(session, 'yxzwq')) !== 'qwzxy') await session.fail('the lists were not kept after a reload');
    await page.click('#default-lists');
    await listsInUse(session, 'Word lists: the default ones');
    if ((await lookUp(session, 'yxzwq')) !== texts.no_match) await session.fail('the default lists came not back');
    await page.reload();
    if ((await lookUp(session, 'Stapler')) !== 'plaster stapler') {
      await session.fail('the default lists were not used after a reload');
    }
  },

  // Dictionaries whose names the builder could take for an option or for
  // standard input, or that its own folder holds already: each is read as
  // the file it is, the last under a name of its own.
  async dictionary_names(session, page) {
    const dictionary = Buffer.from('lemon\nmelon\n');
    await session.waitFor(texts.press_any_key);
    for (const [name, nameRead] of [['--help', '--help'], ['-', '-'], ['lists', '_lists']]) {
      await page.evaluate(() => { document.getElementById('builder').hidden = true; });
      await dropFile(page, name, dictionary);
      const report = await builderReport(session);
      const wanted = builderSays(nameRead, dictionary);
      if (report.refused || report.text !== wanted) {
        await session.fail(`'${name}': the builder said:\n${report.text}\nwanted:\n${wanted}`);
      }
      await listsInUse(session, `Word lists: made from ${name}`);
    }
  },

  // A browser that keeps nothing: a dropped dictionary's lists still serve
  // the visit, and the way back to the default lists still works.
  async no_storage(session, page) {
    await session.waitFor(texts.press_any_key);
    await page.evaluate(() => { indexedDB.open = () => { throw new Error('no storage'); }; });
    await dropFile(page, 'mine.txt', Buffer.from('qwzxy\n'));
    await listsInUse(session, 'Word lists: made from mine.txt');
    if ((await lookUp(session, 'yxzwq')) !== 'qwzxy') await session.fail('the dropped dictionary was not used');
    await page.click('#default-lists');
    await listsInUse(session, 'Word lists: the default ones');
    if ((await lookUp(session, 'yxzwq')) !== texts.no_match) await session.fail('the default lists came not back');
  },

  // A file that is not text, chosen with the button: refused with the
  // builder's own message, and the lists in use stay.
  async dictionary_not_text(session, page) {
    const notText = Buffer.from([0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x61, 0x0a]);
    await session.waitFor(texts.press_any_key);
    const cleanUp = await chooseFile(page, 'words.gz', notText);
    try {
      const report = await builderReport(session);
      const wanted = builderSays('words.gz', notText);
      if (!report.refused) await session.fail(`the file was not refused: ${report.text}`);
      if (report.text !== wanted) await session.fail(`the builder said:\n${report.text}\nwanted:\n${wanted}`);
    } finally {
      cleanUp();
    }
    if ((await lookUp(session, 'Stapler')) !== 'plaster stapler') await session.fail('the default lists were lost');
  },
};

const names = chosen.length > 0 ? chosen : Object.keys(cases);
let failed = 0;
for (const name of names) {
  if (!cases[name]) throw new Error(`no such case: ${name}`);
  try {
    await withPage(cases[name]);
    console.log(`ok: ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAIL: ${name}: ${error.message}`);
  }
}
process.exit(failed > 0 ? 1 : 0);
