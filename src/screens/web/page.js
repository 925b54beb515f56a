// ZEPHRAN's web page: the program in an 80x25 terminal, its keys and its
// screen, its start and end, and the word lists it reads.
'use strict';

const listNames = '@word_lists@'.split(' ');  // filled in from the program's own names by the build
const listsFolder = '/zephran';

const terminal = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  screenReaderMode: true,
  cursorBlink: false,
  fontFamily: 'DejaVu Sans Mono, Consolas, monospace',
  fontSize: 16,
});
terminal.open(document.getElementById('terminal'));

// The 80x25 terminal as large as the window lets it be, never cut.
function scaleToWindow() {
  const element = document.getElementById('terminal');
  const stage = document.getElementById('stage');
  element.style.transform = 'none';
  const scale = Math.min(stage.clientWidth / element.offsetWidth, stage.clientHeight / element.offsetHeight);
  const left = Math.max(0, (stage.clientWidth - element.offsetWidth * scale) / 2);
  element.style.transform = `translate(${left}px, 0) scale(${scale})`;
}
window.addEventListener('resize', scaleToWindow);

// Keys typed, as the bytes a terminal sends, kept in order until the
// program asks for them; at most one wait of the program at a time.
const keys = {
  pending: [],
  waiting: null,
  add(bytes) {
    this.pending.push(...bytes);
    this.serve();
  },
  serve() {
    if (this.waiting === null || this.pending.length === 0) return;
    const { resolve, capacity, timer } = this.waiting;
    this.waiting = null;
    clearTimeout(timer);
    resolve(Uint8Array.from(this.pending.splice(0, capacity)));
  },
  // Resolves to the next bytes, or to none once timeoutMs (-1: never) passed.
  take(capacity, timeoutMs) {
    return new Promise((resolve) => {
      this.waiting = { resolve, capacity, timer: undefined };
      if (timeoutMs >= 0) {
        this.waiting.timer = setTimeout(() => {
          this.waiting = null;
          resolve(new Uint8Array(0));
        }, timeoutMs);
      }
      this.serve();
    });
  },
  forget() {
    this.pending = [];
    if (this.waiting !== null) clearTimeout(this.waiting.timer);
    this.waiting = null;
  },
};
const encoder = new TextEncoder();
terminal.onData((text) => { if (running) keys.add(encoder.encode(text)); });
terminal.onBinary((text) => { if (running) keys.add(Array.from(text, (c) => c.charCodeAt(0))); });

// The user's lists, kept in the browser between visits.
const store = {
  open() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('zephran', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('lists');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  },
  async run(mode, step) {
    const database = await this.open();
    return new Promise((resolve, reject) => {
      const transaction = database.transaction('lists', mode);
      const request = step(transaction.objectStore('lists'));
      transaction.oncomplete = () => { database.close(); resolve(request.result); };
      transaction.onerror = () => { database.close(); reject(transaction.error); };
    });
  },
  load() { return this.run('readonly', (lists) => lists.get('mine')); },
  save(mine) { return this.run('readwrite', (lists) => lists.put(mine, 'mine')); },
  forget() { return this.run('readwrite', (lists) => lists.delete('mine')); },
};

let running = false;
let program = null;  // the program's instance now running, or last run
let myLists = null;  // { dictionary, files: { name: Uint8Array } }, or the defaults

function showListsInUse() {
  document.getElementById('lists-in-use').textContent =
      myLists ? `Word lists: made from ${myLists.dictionary}` : 'Word lists: the default ones';
  document.getElementById('default-lists').hidden = !myLists;
}

function ended(status) {
  running = false;
  document.getElementById('ended').dataset.status = status;
  keys.forget();
  document.getElementById('ended').hidden = false;
  document.getElementById('start-again').focus();
}

// A fresh instance of the program each time, as a new process would be.
async function start() {
  running = false;
  keys.forget();
  document.getElementById('ended').hidden = true;
  terminal.reset();
  showListsInUse();
  program = await Zephran({
    zephranDraw: (bytes) => terminal.write(bytes),
    zephranKeys: (capacity, timeoutMs) => keys.take(capacity, timeoutMs),
    zephranEnded: ended,
    onExit: ended,  // main returned before it first waited for a key
    onAbort: ended,
  });
  if (myLists) {
    for (const name of listNames) program.FS.writeFile(`${listsFolder}/${name}`, myLists.files[name]);
  }
  program.FS.chdir(listsFolder);
  running = true;
  terminal.focus();
  program.callMain([]);
}

// zephran-lists run on the dictionary as on the command line: its summary,
// or its refusal, shown as it wrote them.
// The dictionary's name in the builder's folder, as far as the folder can
// hold it: '/' has no place in a name, and '.', '..' and the lists' own
// folder are taken.
function nameInFolder(given) {
  const name = given.replace(/\//g, '_') || 'dictionary';
  return ['.', '..', 'lists'].includes(name) ? `_${name}` : name;
}

async function buildLists(file) {
  const said = [];
  let status = 0;
  const builder = await ZephranLists({
    print: (line) => said.push(line),
    printErr: (line) => said.push(line),
    onExit: (code) => { status = code; },
  });
  const name = nameInFolder(file.name);
  builder.FS.mkdir('/dictionaries');
  builder.FS.chdir('/dictionaries');
  builder.FS.mkdir('lists');
  const bytes = new Uint8Array(await file.arrayBuffer());
  // The file's name is the builder's argument: after '--' it is never an
  // option, and only '-' alone would mean standard input.
  const argument = name === '-' ? './-' : name;
  try {
    builder.FS.writeFile(name, bytes);
    builder.callMain(['--output', 'lists', '--', argument]);
  } catch (thrown) {
    said.push(String(thrown));
    status = 1;
  }
  const report = document.getElementById('builder');
  report.textContent = said.join('\n');
  report.classList.toggle('refused', status !== 0);
  report.hidden = false;
  terminal.focus();
  if (status !== 0) return null;
  const files = {};
  for (const list of listNames) files[list] = builder.FS.readFile(`/dictionaries/lists/${list}`);
  return { dictionary: file.name, files };
}

async function useDictionary(file) {
  const made = await buildLists(file);
  if (!made) return;
  myLists = made;
  // Without storage the lists serve this visit only, as at the start.
  await store.save(made).catch(() => {});
  await start();
}

async function useDefaultLists() {
  myLists = null;
  await store.forget().catch(() => {});
  document.getElementById('builder').hidden = true;
  await start();
}

const chooser = document.getElementById('dictionary-file');
document.getElementById('choose-dictionary').addEventListener('click', () => chooser.click());
chooser.addEventListener('change', () => {
  if (chooser.files.length > 0) useDictionary(chooser.files[0]);
  chooser.value = '';
});
document.getElementById('default-lists').addEventListener('click', useDefaultLists);
document.getElementById('start-again').addEventListener('click', start);

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  if (event.dataTransfer.files.length > 0) useDictionary(event.dataTransfer.files[0]);
});

// The program's end by a break unwinds it with emscripten's ExitStatus,
// which is no fault of the page.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
});
window.addEventListener('error', (event) => {
  if (event.error && event.error.name === 'ExitStatus') event.preventDefault();
});

(async () => {
  scaleToWindow();
  try {
    myLists = (await store.load()) || null;
  } catch (error) {
    myLists = null;  // no storage in this browser: the default lists, every time
  }
  await start();
})();
