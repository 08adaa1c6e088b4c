// The fnrenum extension: starts fnrenum-lsp for plain-text documents and gives its renumbering,
// insertion and sorting as commands. Every rule of the footnote format is the server's.
'use strict';

const vscode = require('vscode');
const languageClient = require('vscode-languageclient/node');
const { Session } = require('./src/session');
const { commands } = require('./src/commands');

let session;

async function activate(context) {
  session = new Session(vscode, languageClient, context.extensionPath);
  context.subscriptions.push(session);
  for (const [name, run] of Object.entries(commands(vscode, session))) {
    context.subscriptions.push(vscode.commands.registerCommand(name, run));
  }
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration((e) => {
      if (e.affectsConfiguration('fnrenum.server.path')) session.restart();
    }),
  );
  await session.start();
}

function deactivate() {
  return session ? session.stop() : undefined;
}

module.exports = { activate, deactivate };
