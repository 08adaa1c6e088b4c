// The session's starts and stops, with a language client and an editor of its own making: they
// run one at a time, so quick restarts leave one server.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
const { Session } = require('../../src/session');

// `starts` is how the client's start ends: 'well', 'badly' (the server stopped as it started) or
// 'never' (it never answers).
function fakes(program, starts = 'well') {
  const events = [];
  const children = [];
  let running = 0;
  let most = 0;
  class LanguageClient {
    constructor(id, name, server) {
      this.up = false;
      this.server = server;
    }
    async start() {
      children.push(await this.server());
      if (starts === 'badly') throw new Error('the connection closed');
      if (starts === 'never') await new Promise(() => {});
      running += 1;
      most = Math.max(most, running);
      events.push('start');
      await new Promise((r) => setTimeout(r, 5));
      this.up = true;
    }
    async stop() {
      if (!this.up) throw new Error('not running');
      events.push('stop');
      await new Promise((r) => setTimeout(r, 5));
      this.up = false;
      running -= 1;
    }
    isRunning() {
      return this.up;
    }
  }
  const errors = [];
  const editor = {
    window: {
      createOutputChannel: () => ({ appendLine() {}, dispose() {} }),
      showErrorMessage: (m) => {
        errors.push(m);
        return Promise.resolve(undefined);
      },
    },
    workspace: { getConfiguration: () => ({ get: () => program }) },
    commands: { executeCommand() {} },
  };
  const lc = { LanguageClient, CloseAction: {}, ErrorAction: {}, RevealOutputChannelOn: {} };
  return { editor, lc, events, errors, children, servers: () => running, most: () => most };
}

function executable(script = '#!/bin/sh\n') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fnrenum-session-'));
  const program = path.join(dir, 'fnrenum-lsp');
  fs.writeFileSync(program, script, { mode: 0o755 });
  return program;
}

// Whether no process runs `command`, within a few seconds.
async function gone(command) {
  for (let i = 0; i < 50; i += 1) {
    const ps = require('child_process').spawnSync('pgrep', ['-f', command], { encoding: 'utf8' });
    if (ps.stdout.trim() === '') return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

// Whether the process has ended, within a few seconds.
async function ended(child) {
  for (let i = 0; i < 50 && child.exitCode === null && child.signalCode === null; i += 1) {
    await new Promise((r) => setTimeout(r, 100));
  }
  return child.exitCode !== null || child.signalCode !== null;
}

test('quick restarts run one after another and leave one server', async () => {
  const f = fakes(executable());
  const s = new Session(f.editor, f.lc, '/ext');
  await s.start();
  await Promise.all([s.restart(), s.restart(), s.restart()]);
  assert.strictEqual(f.servers(), 1);
  assert.strictEqual(f.most(), 1);
  assert.deepStrictEqual(f.events, ['start', 'stop', 'start', 'stop', 'start', 'stop', 'start']);
  assert.strictEqual(s.isRunning(), true);
  await s.stop();
  assert.strictEqual(f.servers(), 0);
  assert.strictEqual(s.isRunning(), false);
});

test('a server that cannot run is told of once, and again after a restart', async () => {
  const f = fakes('/nowhere/fnrenum-lsp');
  const s = new Session(f.editor, f.lc, '/ext');
  await s.start();
  await s.start();
  assert.strictEqual(f.errors.length, 1);
  assert.match(f.errors[0], /\/nowhere\/fnrenum-lsp does not exist/);
  await s.restart();
  assert.strictEqual(f.errors.length, 2);
  assert.deepStrictEqual(f.events, []);
});

test('a server that fails to start, or never answers, is told of and its process ended', async () => {
  // A server that never answers, through a wrapper script whose own process must end too.
  const silent = executable('#!/bin/sh\nsleep 1002\n');
  for (const [starts, words] of [
    ['badly', /stopped as it started \(the connection closed\)/],
    ['never', /did not answer within 0.2 s/],
  ]) {
    const f = fakes(silent, starts);
    const s = new Session(f.editor, f.lc, '/ext', 200);
    await s.start();
    assert.strictEqual(f.errors.length, 1, starts);
    assert.match(f.errors[0], words);
    assert.strictEqual(f.children.length, 1, starts);
    assert.ok(await ended(f.children[0]), `the ${starts} server's process was left running`);
    assert.ok(await gone('sleep 1002'), `the ${starts} server's own process was left running`);
    assert.strictEqual(s.isRunning(), false);
  }
});

test('a stop ends the process even when the server does not exit', async () => {
  const f = fakes(executable('#!/bin/sh\nexec cat >/dev/null\n'));
  const s = new Session(f.editor, f.lc, '/ext');
  await s.start();
  await s.restart();
  await s.stop();
  assert.strictEqual(f.children.length, 2);
  for (const child of f.children) assert.ok(await ended(child));
});
