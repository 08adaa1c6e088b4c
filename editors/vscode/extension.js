// The fnrenum extension: starts fnrenum-lsp for plain-text documents and gives its renumbering,
// insertion and sorting as commands. Every rule of the footnote format is the server's.
'use strict';

const fs = require('fs');
const path = require('path');
const vscode = require('vscode');
const {
  LanguageClient,
  CloseAction,
  ErrorAction,
  RevealOutputChannelOn,
} = require('vscode-languageclient/node');

const insertKind = vscode.CodeActionKind.Refactor.append('insert').append('fnrenum');
const sortKind = vscode.CodeActionKind.Source.append('sortFootnotes').append('fnrenum');

let client;
let output; // the server's log, one channel for every start
let told = false; // whether the user was told that the server cannot run
let stops = []; // when the server stopped of itself, over the last minutes

// The server to run: the setting's, or the one that comes with the extension.
function serverPath(context) {
  const configured = vscode.workspace.getConfiguration('fnrenum').get('server.path', '');
  if (configured) return { program: configured, configured: true };
  return { program: context.asAbsolutePath(path.join('server', 'fnrenum-lsp')), configured: false };
}

// Tells the user once what to set; the server is not started again until the setting changes.
function tellCannotRun(why) {
  output.appendLine(`The language server cannot run: ${why}.`);
  if (told) return;
  told = true;
  const open = 'Open Settings';
  vscode.window
    .showErrorMessage(
      `fnrenum: the language server cannot run: ${why}. ` +
        'Set "fnrenum.server.path" to a fnrenum-lsp program (fnrenum 1.3.0 or later).',
      open,
    )
    .then((choice) => {
      if (choice === open) {
        vscode.commands.executeCommand('workbench.action.openSettings', 'fnrenum.server.path');
      }
    });
}

function executableProblem(program) {
  try {
    fs.accessSync(program, fs.constants.X_OK);
    return fs.statSync(program).isFile() ? null : `${program} is not a file`;
  } catch (e) {
    return e.code === 'ENOENT' ? `${program} does not exist` : `${program}: ${e.message}`;
  }
}

async function start(context) {
  const { program, configured } = serverPath(context);
  const problem = executableProblem(program);
  if (problem) {
    tellCannotRun(configured ? problem : `the bundled server is missing (${problem})`);
    return;
  }
  let initialized = false; // whether it answered initialize, so that a stop is a crash
  const c = new LanguageClient(
    'fnrenum',
    'fnrenum',
    { command: program, args: [] },
    {
      // Saved files and untitled ones alike.
      documentSelector: [{ language: 'plaintext' }],
      outputChannel: output,
      // Problems are told by a message of their own.
      revealOutputChannelOn: RevealOutputChannelOn.Never,
      errorHandler: {
        error: () => ({ action: ErrorAction.Continue, handled: true }),
        // Started again after a crash, as language clients are, unless it keeps stopping; one
        // that stops as it starts has been told of already.
        closed: () => {
          if (!initialized) return { action: CloseAction.DoNotRestart, handled: true };
          const now = Date.now();
          stops = stops.filter((t) => now - t < 3 * 60 * 1000).concat(now);
          if (stops.length < 5) return { action: CloseAction.Restart, handled: true };
          tellCannotRun(
            `${program} stopped 5 times; its messages are in the output panel "fnrenum"`,
          );
          return { action: CloseAction.DoNotRestart, handled: true };
        },
      },
      initializationFailedHandler: (error) => {
        tellCannotRun(`${program} stopped as it started (${error.message})`);
        return false;
      },
    },
  );
  client = c;
  try {
    await c.start();
    initialized = true;
  } catch (e) {
    tellCannotRun(`${program} stopped as it started (${e.message})`);
  }
}

async function stop() {
  const c = client;
  client = undefined;
  if (c) {
    try {
      await c.stop();
    } catch (e) {
      // It has gone already.
    }
  }
}

// The server's action of `kind` at the editor's selection, made: its edit, then its command.
async function runAction(editor, kind, range, none) {
  // The server offers its actions without their edits; the first of the kind asked for is
  // resolved with its edit.
  const actions = await vscode.commands.executeCommand(
    'vscode.executeCodeActionProvider',
    editor.document.uri,
    range,
    kind.value,
    1,
  );
  const action = (actions || []).find((a) => a.kind && kind.contains(a.kind));
  if (!action) {
    vscode.window.showInformationMessage(none);
    return;
  }
  if (action.disabled) {
    vscode.window.showWarningMessage(`fnrenum: ${action.title} waits: ${action.disabled.reason}.`);
    return;
  }
  if (action.edit && !(await vscode.workspace.applyEdit(action.edit))) return;
  if (action.command) {
    await vscode.commands.executeCommand(
      action.command.command,
      ...(action.command.arguments || []),
    );
  }
}

function plainTextEditor() {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'plaintext') {
    vscode.window.showInformationMessage('fnrenum works on plain-text documents.');
    return undefined;
  }
  if (!client || !client.isRunning()) {
    vscode.window.showErrorMessage(
      'fnrenum: the language server is not running; set "fnrenum.server.path".',
    );
    return undefined;
  }
  return editor;
}

async function renumber() {
  const editor = plainTextEditor();
  if (!editor) return;
  const edits = await vscode.commands.executeCommand(
    'vscode.executeFormatDocumentProvider',
    editor.document.uri,
    { tabSize: editor.options.tabSize, insertSpaces: editor.options.insertSpaces },
  );
  if (!edits || edits.length === 0) return;
  const change = new vscode.WorkspaceEdit();
  change.set(editor.document.uri, edits);
  await vscode.workspace.applyEdit(change);
}

async function insert() {
  const editor = plainTextEditor();
  if (!editor) return;
  await runAction(
    editor,
    insertKind,
    editor.selection,
    'fnrenum: a footnote cannot be inserted here.',
  );
}

async function sort() {
  const editor = plainTextEditor();
  if (!editor) return;
  const whole = editor.document.validateRange(new vscode.Range(0, 0, editor.document.lineCount, 0));
  await runAction(
    editor,
    sortKind,
    whole,
    'fnrenum: the footnotes are in order of first citation.',
  );
}

async function activate(context) {
  output = vscode.window.createOutputChannel('fnrenum');
  context.subscriptions.push(
    output,
    vscode.commands.registerCommand('fnrenum.renumber', renumber),
    vscode.commands.registerCommand('fnrenum.insert', insert),
    vscode.commands.registerCommand('fnrenum.sort', sort),
    vscode.workspace.onDidChangeConfiguration(async (e) => {
      if (!e.affectsConfiguration('fnrenum.server.path')) return;
      told = false;
      stops = [];
      await stop();
      await start(context);
    }),
  );
  await start(context);
}

function deactivate() {
  return stop();
}

module.exports = { activate, deactivate };
