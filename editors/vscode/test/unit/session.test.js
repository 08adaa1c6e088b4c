// The session's starts and stops, with a language client and an editor of its own making: they
// run one at a time, so quick restarts leave one server.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
const { Session } = require('../../src/session');

function fakes(program) {
  const events = [];
  let running = 0;
  let most = 0;
  class LanguageClient {
    constructor() {
      this.up = false;
    }
    async start() {
      running += 1;
      most = Math.max(most, running);
      events.push('start');
      await new Promise((r) => setTimeout(r, 5));
      this.up = true;
    }
    async stop() {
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
  return { editor, lc, events, errors, servers: () => running, most: () => most };
}

function executable() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fnrenum-session-'));
  const program = path.join(dir, 'fnrenum-lsp');
  fs.writeFileSync(program, '#!/bin/sh\n', { mode: 0o755 });
  return program;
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
