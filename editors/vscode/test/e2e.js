// The extension in a real VS Code: code-server serves the workbench, headless Chromium shows it,
// and the test reads what the screen shows and what is saved to disk.
// Usage: node e2e.js --code-server BIN --vsix FILE --fnrenum BIN --out DIR [--chromium BIN]
//   [--large MIB]: instead, time a warning, Format and a save with fix-all on a document of MIB
//   MiB whose every reference renumbering changes, against their limits.
//   [--server BIN]: run that fnrenum-lsp (through fnrenum.server.path), to time one against
//   another.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const options = readOptions(process.argv.slice(2));
// A hung workbench fails the test rather than CI.
const deadline = Date.now() + (options.large ? 600000 : 120000);

function readOptions(args) {
  const o = { chromium: process.env.CHROMIUM || 'chromium' };
  for (let i = 0; i + 1 < args.length; i += 2)
    o[args[i].replace(/^--/, '').replace('-', '_')] = args[i + 1];
  for (const name of ['code_server', 'vsix', 'fnrenum', 'out']) {
    if (!o[name])
      throw new Error(`usage: e2e.js --code-server BIN --vsix FILE --fnrenum BIN --out DIR`);
  }
  return o;
}

// The chromium on PATH, or the one named.
function findChromium(name) {
  if (name.includes('/')) return name;
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, name);
    if (fs.existsSync(p)) return p;
  }
  throw new Error(`${name} not found on PATH; name it with --chromium`);
}

function fnrenum(text, dir) {
  const file = path.join(dir, 'expected-input.txt');
  fs.writeFileSync(file, text);
  return childProcess.execFileSync(options.fnrenum, [file], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
    maxBuffer: 1 << 30,
  });
}

// A probe of whether `file` holds `text`, for until().
function holds(file, text) {
  // The size first: reading a large file at each poll would slow what it times.
  const size = Buffer.byteLength(text);
  return () => fs.statSync(file).size === size && fs.readFileSync(file, 'utf8') === text;
}

// Polls `probe` until it returns something other than undefined or false.
async function until(what, probe, ms = 20000) {
  const end = Math.min(Date.now() + ms, deadline);
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last !== undefined && last !== false) return last;
    } catch (e) {
      last = e.message;
    }
    if (Date.now() > end)
      throw new Error(`timed out waiting for ${what}` + (last ? ` (last: ${last})` : ''));
    await new Promise((r) => setTimeout(r, 100));
  }
}

// code-server, on a port of its own choosing; resolves to its address.
function startCodeServer(env, dirs, folder) {
  const child = childProcess.spawn(
    process.execPath,
    [
      options.code_server,
      '--bind-addr=127.0.0.1:0',
      '--auth=none',
      '--disable-telemetry',
      '--disable-update-check',
      '--disable-workspace-trust',
      `--user-data-dir=${dirs.data}`,
      `--extensions-dir=${dirs.extensions}`,
      folder,
    ],
    { env, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let log = '';
  const address = new Promise((resolve, reject) => {
    const read = (chunk) => {
      log += chunk;
      const m = /HTTP server listening on (http:\/\/\S+)/.exec(log);
      if (m) resolve(m[1]);
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.on('exit', (code) => reject(new Error(`code-server exited with ${code}:\n${log}`)));
  });
  return { child, address, log: () => log };
}

class Workbench {
  constructor(page) {
    this.page = page;
  }

  async press(...keys) {
    const k = this.page.keyboard;
    for (const key of keys.slice(0, -1)) await k.down(key);
    await k.press(keys[keys.length - 1]);
    for (const key of keys.slice(0, -1).reverse()) await k.up(key);
  }

  // The text of the elements `selector` matches, as the screen shows it.
  texts(selector) {
    return this.page.$$eval(selector, (els) =>
      els.map((e) => e.textContent.replace(/\u00a0/g, ' ')),
    );
  }

  // The lines the editor shows, top to bottom.
  async lines() {
    return this.page.$$eval('.editor-instance .view-lines .view-line', (els) =>
      els
        .map((e) => ({ top: parseFloat(e.style.top), text: e.textContent.replace(/\u00a0/g, ' ') }))
        .sort((a, b) => a.top - b.top)
        .map((l) => l.text),
    );
  }

  // Picks the row of a quick pick whose label is `label`, once it is listed.
  async pick(label) {
    await until(`"${label}" in the list`, async () => {
      const rows = await this.texts(
        '.quick-input-widget .quick-input-list .monaco-list-row .label-name',
      );
      return rows.some((r) => r.trim() === label);
    });
    const row = await this.page.$$('.quick-input-widget .quick-input-list .monaco-list-row');
    for (const r of row) {
      const label_ = await r.$eval('.label-name', (e) =>
        e.textContent.replace(/\u00a0/g, ' ').trim(),
      );
      if (label_ === label) return r.click();
    }
    throw new Error(`"${label}" vanished from the list`);
  }

  // The first row of the list `list` whose text `matches`, once the list shows it.
  row(list, matches, what) {
    return until(what, async () => {
      for (const row of await this.page.$$(`${list} .monaco-list-row`)) {
        if (matches(await row.evaluate((e) => e.textContent.trim()))) return row;
      }
      return undefined;
    });
  }

  // Chooses the action titled `title` from the menu Ctrl+. opened.
  async chooseAction(title) {
    const item = await this.row('.action-widget', (t) => t.includes(title), `"${title}"`);
    await item.click();
  }

  // Types `words` where the cursor is and saves; waits for `file` to hold `text`.
  async typeAndSave(words, file, text, what) {
    await this.page.keyboard.type(words);
    await this.press('Control', 's');
    await until(what, holds(file, text));
  }

  async command(title) {
    await this.press('F1');
    await until('the command palette', () =>
      this.page.$('.quick-input-widget .quick-input-box input'),
    );
    await this.page.keyboard.type(title);
    await this.pick(title);
    await until(
      'the palette to close',
      async () => !(await this.page.$('.quick-input-widget:not([style*="display: none"])')),
    );
  }

  // Opens a file of the folder from the explorer, as a writer does.
  async open(name) {
    const row = await this.row('.explorer-folders-view', (t) => t === name, `${name} listed`);
    // A double click opens it for good and puts the keyboard in it.
    await row.click({ count: 2 });
    await until(`${name} in the editor, with the keyboard`, async () => {
      const tabs = await this.texts('.tab.active .label-name');
      const focused = await this.page.$('.editor-instance .monaco-editor.focused .view-line');
      return tabs.includes(name) && focused !== null;
    });
  }

  // Waits for the status bar to show the cursor at a line and column.
  cursorAt(line, column) {
    return until(`the cursor at ${line}:${column}`, async () => {
      const status = await this.texts('#status\\.editor\\.selection');
      return status.some((s) => s.includes(`Ln ${line}, Col ${column}`));
    });
  }

  // Puts the cursor at a line and a column counted from 1 in UTF-16 units, as Go to Line takes
  // them; the status bar counts a character outside the BMP as one column.
  async goTo(line, column, shown = column) {
    await this.press('Control', 'g');
    await until('go to line', () => this.page.$('.quick-input-widget .quick-input-box input'));
    await this.page.keyboard.type(`${line}:${column}`);
    await this.press('Enter');
    await this.cursorAt(line, shown);
  }
}

// A document of about `mib` MiB: prose citing 100,000 notes at random, the notes defined in
// reverse order, so that renumbering changes every reference.
function largeDocument(mib) {
  const notes = 100000;
  const words = ['the', 'footnote', 'of', 'a', 'manuscript', 'writer', 'and', 'text'];
  let seed = 42;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const section = ['@footnote:'];
  for (let i = notes; i >= 1; --i) section.push(`[${i}] A note of some length, with its source.`);
  const sectionText = section.join('\n') + '\n';
  const lines = [];
  let size = sectionText.length;
  while (size < mib * 1048576) {
    let line = '';
    while (line.length < 90) {
      line += words[next() % 8];
      line += next() % 10 === 0 ? `[${1 + (next() % notes)}] ` : ' ';
    }
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n') + '\n' + sectionText;
}

// The time `action` takes until `probe` holds, in ms.
async function timed(what, action, probe) {
  const start = Date.now();
  await action();
  await until(what, probe, 120000);
  const ms = Date.now() - start;
  console.log(`${what}: ${ms} ms`);
  return ms;
}

// On a large document, what a writer waits for: a warning after typing, Format, and a save
// with fix-all, each against its limit; the file saved equals the command line's output.
async function largeSteps(wb, tmp, file, text) {
  const limits = { warning: 1000, format: 3000, save: 3000 };
  const times = {};
  await wb.open(path.basename(file));
  await wb.command('View: Focus Problems (Errors, Warnings, Infos)');
  await wb.goTo(1, 1);
  await wb.page.focus('.editor-instance .monaco-editor textarea');
  // From the last key typed.
  await wb.page.keyboard.type('[999999');
  times.warning = await timed(
    'the warning of what was typed',
    () => wb.page.keyboard.type(']'),
    async () => {
      const rows = await wb.texts('.markers-panel .monaco-list-row');
      return rows.some((r) => r.includes('reference [999999] names no footnote'));
    },
  );
  const typed = '[999999]' + text;
  const renumbered = fnrenum(typed, tmp);
  const firstLine = renumbered.split('\n')[0];
  // What the typing set going (the outline, the light bulb) settles before the next action.
  const settle = () => new Promise((r) => setTimeout(r, 3000));
  await settle();
  // From the key a writer presses, Format Document's (Ctrl+Shift+I), as the save is timed from
  // Ctrl+S: the palette's own typing and listing are no part of what formatting costs.
  times.format = await timed(
    'Format Document',
    () => wb.press('Control', 'Shift', 'I'),
    async () => (await wb.lines()).includes(firstLine),
  );
  await wb.command('File: Save without Formatting');
  await until('the formatted file saved', holds(file, renumbered), 120000);
  // Undone, saved as it stands, then changed and saved: the fix-all on save renumbers it.
  await wb.press('Control', 'z');
  await until('the undone text', async () => !(await wb.lines()).includes(firstLine), 120000);
  await wb.command('File: Save without Formatting');
  await until('the undone file saved', holds(file, typed), 120000);
  await wb.goTo(1, 1);
  await wb.page.keyboard.type('x');
  const fixed = fnrenum('x' + typed, tmp);
  await settle();
  times.save = await timed(
    'the save with fix-all',
    () => wb.press('Control', 's'),
    holds(file, fixed),
  );
  // For comparison, not against a limit: a save of a text in order, where the fix-all has
  // nothing to make, is what the workbench takes to send the text to code-server and write it.
  await wb.goTo(1, 1);
  await wb.page.keyboard.type('y');
  await settle();
  const plain = await timed(
    'a save with nothing to fix',
    () => wb.press('Control', 's'),
    holds(file, 'y' + fixed),
  );
  const size = (text.length / 1048576).toFixed(1);
  for (const [k, ms] of Object.entries(times)) {
    console.log(`${size} MiB: ${k} ${ms} ms (limit ${limits[k]} ms)`);
  }
  console.log(`${size} MiB: a save with nothing to fix ${plain} ms (no limit: sending and writing)`);
  const over = Object.keys(times).filter((k) => times[k] > limits[k]);
  assert.deepStrictEqual(over, [], `over their limits: ${over.join(', ')}`);
}

const body =
  'Owls 🦉 hunt at night[2] and mice[7] know it.\nThey fly without a sound[1], as owls[2] do.\n';
const notesText = body + "\n@footnote:\n[2] Heard in the woods.\n[1] The feathers' soft edges.\n";
const laterText = 'One[2], two[1].\n@footnote:\n[2] b\n[1] a\n';
// Markdown's notes, the first cited labelled 7, and a reference that names none.
const markdownNotes = 'Owls[^7] hunt[^x].\n\n[^7]: Seven.\n';
const markdownRenumbered = 'Owls[^1] hunt[^x].\n\n[^1]: Seven.\n';
// A Markdown note put in after "hunt", its definition typed where the cursor lands.
const owls = 'Owls[^1] hunt at night[^2].\n\n[^1]: Seven.\n[^2]: Eight.\n';
const owlsInserted =
  'Owls[^1] hunt[^2] at night[^3].\n\n[^1]: Seven.\n[^2]: Silent.\n[^3]: Eight.\n';
// notesText renumbered, with a note put in after "fly".
const inserted =
  'Owls 🦉 hunt at night[1] and mice[7] know it.\n' +
  'They fly[2] without a sound[3], as owls[1] do.\n\n@footnote:\n[1] Heard in the woods.\n' +
  "[2] Silent flight.\n[3] The feathers' soft edges.\n";

// The steps of the test, each on its own document, in order: the last two change the server.
function steps(wb, page, tmp, dirs, file, renumbered) {
  // The server named in the folder's own settings, which the workbench watches as it does the
  // folder; and the messages that name the setting.
  const useServer = (program) =>
    fs.writeFileSync(
      path.join(dirs.folder, '.vscode', 'settings.json'),
      JSON.stringify({ 'fnrenum.server.path': program }),
    );
  const toasts = async (words) =>
    (await wb.texts('.notifications-toasts .notification-toast')).filter(
      (t) => t.includes('Set "fnrenum.server.path"') && t.includes(words),
    );
  return [
    [
      'a warning in the Problems panel',
      async () => {
        await wb.open('warning.txt');
        await wb.command('View: Focus Problems (Errors, Warnings, Infos)');
        const line = body.split('\n')[0];
        // The panel counts columns in UTF-16 units, as JavaScript's strings do.
        const column = line.indexOf('[7]') + 1;
        const problem = await until('the warning', async () => {
          const rows = await wb.texts('.markers-panel .monaco-list-row');
          return rows.find((r) => r.includes('reference [7] names no footnote'));
        });
        assert.ok(problem.includes(`[Ln 1, Col ${column}]`), `the warning's place: ${problem}`);
      },
    ],
    [
      'hover',
      async () => {
        await wb.open('hover.txt');
        // The picture shows the Problems panel under the text, as a writer sees it.
        await wb.command('View: Focus Problems (Errors, Warnings, Infos)');
        const line = body.split('\n')[0];
        const night = line.indexOf('[2]') + 2;
        await wb.goTo(1, night, night - 1); // after the owl
        await wb.command('Show or Focus Hover');
        await until('the note in the hover', async () => {
          const hover = await wb.texts('.monaco-hover .hover-contents');
          return hover.some((h) => h.includes('Heard in the woods.'));
        });
        // The picture on the extension's page.
        await page.screenshot({
          path: path.join(options.out, 'screenshot.png'),
          clip: { x: 348, y: 35, width: 932, height: 570 },
        });
        await wb.press('Escape');
      },
    ],
    [
      'Format Document',
      async () => {
        await wb.open('format.txt');
        await wb.command('Format Document');
        await until('the renumbered definitions on the screen', async () =>
          (await wb.lines()).includes('[1] Heard in the woods.'),
        );
        await wb.command('File: Save without Formatting');
        await until('the renumbered file saved', holds(file('format.txt'), renumbered));
      },
    ],
    [
      'Markdown: a warning, and Format Document',
      async () => {
        await wb.open('notes.md');
        await wb.command('View: Focus Problems (Errors, Warnings, Infos)');
        await until('the Markdown warning', async () => {
          const rows = await wb.texts('.markers-panel .monaco-list-row');
          return rows.find((r) => r.includes('reference [^x] names no footnote'));
        });
        await wb.command('Format Document');
        await until('the renumbered labels on the screen', async () =>
          (await wb.lines()).includes('[^1]: Seven.'),
        );
        await wb.command('File: Save without Formatting');
        await until('the renumbered Markdown saved', holds(file('notes.md'), markdownRenumbered));
      },
    ],
    [
      'Markdown: Insert a footnote here, from Ctrl+.',
      async () => {
        await wb.open('owls.md');
        await wb.goTo(1, owls.indexOf('hunt') + 3);
        await wb.press('Control', '.');
        await wb.chooseAction('Insert a footnote here');
        await wb.cursorAt(4, 7); // after "[^2]: " on the new definition's line
        const typed = 'the Markdown note saved where it was typed';
        await wb.typeAndSave('Silent.', file('owls.md'), owlsInserted, typed);
      },
    ],
    [
      'Insert a footnote here, from Ctrl+.',
      async () => {
        await wb.open('insert.txt');
        // Inside "fly": the reference goes after the word, and the note cited second becomes [2].
        await wb.goTo(2, renumbered.split('\n')[1].indexOf('fly') + 2);
        await wb.press('Control', '.');
        await wb.chooseAction('Insert a footnote here');
        await wb.cursorAt(6, 5); // the end of the new definition line
        const typed = 'the note saved where it was typed';
        await wb.typeAndSave('Silent flight.', file('insert.txt'), inserted, typed);
      },
    ],
    [
      'Insert a footnote here, from Ctrl+Alt+F',
      async () => {
        await wb.open('first.txt');
        // In "hunt", before every other citation: the new note goes first.
        const hunt = inserted.indexOf('hunt') + 2;
        await wb.goTo(1, hunt, hunt - 1); // after the owl
        await wb.press('Control', 'Alt', 'f');
        await wb.cursorAt(5, 5);
        const first =
          'Owls 🦉 hunt[1] at night[2] and mice[7] know it.\n' +
          'They fly[3] without a sound[4], as owls[2] do.\n\n@footnote:\n[1] At dusk.\n' +
          "[2] Heard in the woods.\n[3] Silent flight.\n[4] The feathers' soft edges.\n";
        await wb.typeAndSave('At dusk.', file('first.txt'), first, 'the first note saved');
      },
    ],
    [
      'Insert with the writer typing at once',
      async () => {
        await wb.open('quick.txt');
        await wb.goTo(1, 4); // in "One"
        await wb.press('Control', 'Alt', 'f');
        await new Promise((r) => setTimeout(r, 20));
        await page.keyboard.type('Z');
        // The note is in, whether the letter went before it or into it, and the text in order.
        await until('the new note on the screen', async () =>
          (await wb.lines()).some((l) => /^\[1\]( Z)?$/.test(l.trimEnd())),
        );
        await wb.command('File: Save without Formatting');
        await until('the new note saved', async () => {
          const text = fs.readFileSync(file('quick.txt'), 'utf8');
          return /^(One|OneZ|OnZe)\[1\] two\[2\]\./.test(text) && text === fnrenum(text, tmp);
        });
        assert.deepStrictEqual(
          (await wb.texts('.notifications-toasts .notification-toast')).filter((t) =>
            t.includes('fnrenum'),
          ),
          [],
        );
      },
    ],
    [
      'the context menu',
      async () => {
        await wb.open('later.txt');
        const text = await page.$('.editor-instance .view-lines');
        await text.click({ button: 'right' });
        const labels = await until('the context menu', async () => {
          // The menu is drawn in a shadow root of its own.
          const items = await wb.texts('pierce/.monaco-menu .action-label');
          return items.length > 0 ? items.map((i) => i.trim()) : undefined;
        });
        await wb.press('Escape');
        for (const entry of ['Insert a footnote here', 'Renumber footnotes']) {
          assert.ok(labels.includes(entry), `${entry} in the menu: ${labels.join(' | ')}`);
        }
      },
    ],
    [
      'renumbering on save',
      async () => {
        await wb.open('later.txt');
        await wb.goTo(1, 1);
        const laterExpected = fnrenum('Now ' + laterText, tmp);
        const saved = 'later.txt renumbered as it was saved';
        await wb.typeAndSave('Now ', file('later.txt'), laterExpected, saved);
      },
    ],
    [
      'the palette commands Renumber and Sort',
      async () => {
        await wb.open('order.txt');
        await wb.command('fnrenum: Renumber footnotes');
        await until('the renumbered text', async () => (await wb.lines()).includes('A[2] B[1].'));
        await wb.command('fnrenum: Sort footnotes by first citation');
        await until('the sorted text', async () => (await wb.lines()).includes('[1] three'));
        await wb.command('File: Save without Formatting');
        const sorted = 'A[1] B[2].\n@footnote:\n[1] three\n[2] one\n';
        await until('the sorted file saved', holds(file('order.txt'), sorted));
      },
    ],
    [
      'a document never saved',
      async () => {
        // Closed, the other documents leave the Problems panel to this one.
        await wb.command('View: Close All Editors');
        await wb.command('File: New Untitled Text File');
        await until('the new editor', () => page.$('.editor-instance .monaco-editor.focused'));
        await page.keyboard.type('Unsaved[4].\n@footnote:\n[1] x\n');
        await wb.command('View: Focus Problems (Errors, Warnings, Infos)');
        await until("the unsaved document's warning", async () => {
          const rows = await wb.texts('.markers-panel .monaco-list-row');
          return rows.some((r) => r.includes('reference [4] names no footnote'));
        });
      },
    ],
    [
      "the extension's page",
      async () => {
        await wb.command('View: Show Extensions');
        const named = (t) => t.includes('fnrenum');
        const entry = await wb.row('.extensions-list', named, 'the extension');
        await entry.click();
        await until('the picture on the page', async () => {
          for (const frame of page.frames()) {
            const widths = await frame
              .$$eval('img[alt*="Problems panel"]', (images) => images.map((i) => i.naturalWidth))
              .catch(() => []);
            if (widths.some((w) => w > 0)) return true;
          }
          return false;
        });
        await wb.command('View: Show Explorer');
      },
    ],
    [
      'a server that cannot run',
      async () => {
        fs.mkdirSync(path.join(dirs.folder, '.vscode'));
        useServer(path.join(tmp, 'nowhere', 'fnrenum-lsp'));
        await until('the message that says what to set', async () => {
          return (await toasts('does not exist')).length === 1;
        });
        await wb.open('warning.txt');
        assert.strictEqual((await toasts('does not exist')).length, 1);
        // "Open Settings" opens the settings where the setting can be set.
        const button = await until('the button', async () => {
          for (const b of await page.$$('.notifications-toasts .monaco-button')) {
            if ((await b.evaluate((e) => e.textContent.trim())) === 'Open Settings') return b;
          }
          return undefined;
        });
        await button.click();
        await until('the setting in the settings editor', async () =>
          (await wb.texts('.settings-editor .setting-item-title')).some((t) =>
            t.includes('Server: Path'),
          ),
        );
        await wb.command('View: Close All Editors');
      },
    ],
    [
      'a server that stops at once',
      async () => {
        const stopping = path.join(tmp, 'stopping-server');
        fs.writeFileSync(stopping, '#!/bin/sh\nexit 3\n', { mode: 0o755 });
        useServer(stopping);
        await until('the message that it stopped', async () => {
          return (await toasts('stopped as it started')).length === 1;
        });
      },
    ],
    [
      'a server that never answers',
      async () => {
        const silent = path.join(tmp, 'silent-server');
        // A wrapper script whose own process, `sleep`, must end with it.
        fs.writeFileSync(silent, '#!/bin/sh\nsleep 1003\n', { mode: 0o755 });
        useServer(silent);
        await until(
          'the message that it did not answer',
          async () => (await toasts('did not answer')).length > 0,
          30000,
        );
        // Its process is ended, not left behind.
        await until('the silent server ended', async () => {
          const ps = childProcess.spawnSync('pgrep', ['-f', `${silent}|sleep 1003`], {
            encoding: 'utf8',
          });
          return ps.stdout.trim() === '';
        });
      },
    ],
  ];
}

async function main() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'fnrenum-vscode-'));
  fs.mkdirSync(options.out, { recursive: true });
  const dirs = {
    home: path.join(tmp, 'home'),
    data: path.join(tmp, 'data'),
    extensions: path.join(tmp, 'extensions'),
    folder: path.join(tmp, 'manuscript'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  fs.mkdirSync(path.join(dirs.data, 'User'), { recursive: true });
  const settingsFile = path.join(dirs.data, 'User', 'settings.json');
  fs.writeFileSync(
    settingsFile,
    JSON.stringify({
      'security.workspace.trust.enabled': false,
      'workbench.startupEditor': 'none',
      'workbench.tips.enabled': false,
      'extensions.ignoreRecommendations': true,
      'editor.hover.delay': 100,
      'editor.codeActionsOnSave': { 'source.fixAll.fnrenum': 'explicit' },
      // A browser's VS Code asks before opening a file over 10 MB.
      'workbench.editorLargeFileConfirmation': 1024,
      // code-server saves a second after each change; the large document's steps time the
      // writer's own save, which only an explicit save runs its fix-all for.
      ...(options.large ? { 'files.autoSave': 'off' } : {}),
      // Another server, to time one against another.
      ...(options.server ? { 'fnrenum.server.path': path.resolve(options.server) } : {}),
    }),
  );
  // Each step has a document of its own, so that one that fails leaves the others theirs.
  const renumbered = fnrenum(notesText, tmp);
  const documents = {
    'warning.txt': notesText,
    'hover.txt': notesText,
    'format.txt': notesText,
    'insert.txt': renumbered,
    'first.txt': inserted,
    'later.txt': laterText,
    'quick.txt': 'One two[1].\n@footnote:\n[1] b\n',
    'order.txt': 'A[3] B[1].\n@footnote:\n[1] one\n[3] three\n',
    'notes.md': markdownNotes,
    'owls.md': owls,
  };
  const file = (name) => path.join(dirs.folder, name);
  for (const [name, text] of Object.entries(documents)) fs.writeFileSync(file(name), text);
  const large = path.join(dirs.folder, 'large.txt');
  const largeText = options.large ? largeDocument(Number(options.large)) : '';
  if (options.large) fs.writeFileSync(large, largeText);

  const env = {
    ...process.env,
    HOME: dirs.home,
    XDG_CONFIG_HOME: path.join(dirs.home, '.config'),
    XDG_DATA_HOME: path.join(dirs.home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(dirs.home, '.cache'),
    XDG_RUNTIME_DIR: path.join(tmp, 'runtime'),
  };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  childProcess.execFileSync(
    process.execPath,
    [
      options.code_server,
      `--user-data-dir=${dirs.data}`,
      `--extensions-dir=${dirs.extensions}`,
      '--install-extension',
      path.resolve(options.vsix),
    ],
    { env, stdio: ['ignore', 'pipe', 'pipe'] },
  );

  const server = startCodeServer(env, dirs, dirs.folder);
  let browser;
  let wb;
  let step = 'start';
  try {
    const address = await server.address;
    const args = [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--window-size=1280,800',
    ];
    // Chromium's sandbox cannot start as root; a user's run keeps it.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
      executablePath: findChromium(options.chromium),
      headless: true,
      args,
      defaultViewport: { width: 1280, height: 800 },
    });
    const page = await browser.newPage();
    wb = new Workbench(page);
    await page.goto(`${address}?folder=${encodeURIComponent(dirs.folder)}`);
    await until('the workbench', () => page.$('.monaco-workbench .part.editor'), 40000);

    if (options.large) {
      step = `a document of ${options.large} MiB`;
      await largeSteps(wb, tmp, large, largeText);
      return;
    }

    const held = [];
    const failed = [];
    for (const [name, run] of steps(wb, page, tmp, dirs, file, renumbered)) {
      step = name;
      try {
        await wb.press('Escape');
        await run();
        held.push(name);
      } catch (e) {
        const shot = path.join(options.out, `failure-${failed.length + 1}.png`);
        await page.screenshot({ path: shot }).catch(() => {});
        failed.push(`${name}: ${e.message} (the screen: ${shot})`);
      }
    }
    console.log(`held (${held.length}):\n  ${held.join('\n  ')}`);
    if (failed.length > 0) {
      console.error(`FAILED (${failed.length}):\n  ${failed.join('\n  ')}\n(the session: ${tmp})`);
      process.exitCode = 1;
    }
  } catch (e) {
    const shot = path.join(options.out, 'failure.png');
    if (wb) await wb.page.screenshot({ path: shot }).catch(() => {});
    console.error(`FAIL: ${step}: ${e.message}\n(the screen: ${shot}; the session: ${tmp})`);
    process.exitCode = 1;
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.child.kill();
    if (process.exitCode !== 1) fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
