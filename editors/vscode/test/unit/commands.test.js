// The commands against an editor of their own making: an edit refused because the writer typed
// meanwhile is asked for again, and the cursor moves only once the edit is in.
'use strict';

const assert = require('assert');
const test = require('node:test');
const { commands } = require('../../src/commands');

class Kind {
  constructor(value) {
    this.value = value;
  }
  append(part) {
    return new Kind(`${this.value}.${part}`);
  }
  contains(other) {
    return other.value === this.value || other.value.startsWith(`${this.value}.`);
  }
}

// An editor whose document changes version at each refused edit, as when the writer types:
// `accepts` says, try by try, whether applyEdit takes the edit.
function editor(accepts) {
  const doc = { uri: 'file:///a.txt', languageId: 'plaintext', version: 1 };
  const calls = { asked: 0, applied: 0, shown: 0, messages: [] };
  const vscode = {
    CodeActionKind: { Refactor: new Kind('refactor'), Source: new Kind('source') },
    window: {
      activeTextEditor: { document: doc, selection: 'the selection', options: {} },
      showInformationMessage: (m) => calls.messages.push(m),
      showWarningMessage: (m) => calls.messages.push(m),
      showErrorMessage: (m) => calls.messages.push(m),
    },
    workspace: {
      applyEdit: async () => {
        const ok = accepts[Math.min(calls.applied, accepts.length - 1)];
        calls.applied += 1;
        if (!ok) doc.version += 1;
        return ok;
      },
    },
    commands: {
      executeCommand: async (name) => {
        if (name === 'fnrenum.showNote') {
          calls.shown += 1;
          return undefined;
        }
        calls.asked += 1;
        return [
          {
            title: 'Insert a footnote here',
            kind: new Kind('refactor.insert.fnrenum'),
            edit: { version: doc.version },
            command: { command: 'fnrenum.showNote', arguments: [] },
          },
        ];
      },
    },
  };
  const session = { isRunning: () => true };
  return { run: commands(vscode, session), calls };
}

test('an insert refused because the text changed is asked for again', async () => {
  const { run, calls } = editor([false, true]);
  await run['fnrenum.insert']();
  assert.deepStrictEqual(
    { asked: calls.asked, applied: calls.applied, shown: calls.shown },
    { asked: 2, applied: 2, shown: 1 },
  );
  assert.deepStrictEqual(calls.messages, []);
});

test('an insert never taken moves no cursor and says so', async () => {
  const { run, calls } = editor([false]);
  await run['fnrenum.insert']();
  assert.strictEqual(calls.shown, 0);
  assert.strictEqual(calls.applied, 4);
  assert.match(calls.messages.join('\n'), /kept changing, so the footnote was not inserted/);
});
