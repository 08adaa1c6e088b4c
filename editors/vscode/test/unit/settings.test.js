// The extension's settings, read without an editor.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
const { serverPath, executableProblem, StopWindow } = require('../../src/settings');

test('the setting names the server, else the bundled one', () => {
  assert.deepStrictEqual(serverPath('/usr/bin/fnrenum-lsp', '/ext'), {
    program: '/usr/bin/fnrenum-lsp',
    configured: true,
  });
  assert.deepStrictEqual(serverPath('', '/ext'), {
    program: path.join('/ext', 'server', 'fnrenum-lsp'),
    configured: false,
  });
});

test('a server that cannot run says why', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fnrenum-settings-'));
  const program = path.join(dir, 'fnrenum-lsp');
  assert.strictEqual(executableProblem(program), `${program} does not exist`);
  fs.writeFileSync(program, '#!/bin/sh\n', { mode: 0o755 });
  assert.strictEqual(executableProblem(program), null);
  assert.strictEqual(executableProblem(dir), `${dir} is not a file`);
  fs.rmSync(dir, { recursive: true });
});

test('a server that keeps stopping is not started again', () => {
  const stops = new StopWindow(3, 1);
  assert.strictEqual(stops.stopped(0), true);
  assert.strictEqual(stops.stopped(1000), true);
  assert.strictEqual(stops.stopped(2000), false);
  // Stops older than the window no longer count.
  assert.strictEqual(stops.stopped(2000 + 60 * 1000), true);
  stops.clear();
  assert.strictEqual(stops.stopped(0), true);
});
