// The language server's session: one object owns the client, its process, the output channel
// and what it registered, and starts and stops them one at a time, so that two quick changes
// of the setting never leave two servers.
'use strict';

const { serverPath, executableProblem, StopWindow } = require('./settings');

class Session {
  // `editor` is the vscode module, `Client` the language client's class and its enums.
  constructor(editor, languageClient, extensionRoot) {
    this.vscode = editor;
    this.lc = languageClient;
    this.root = extensionRoot;
    this.output = editor.window.createOutputChannel('fnrenum');
    this.client = undefined;
    this.told = false; // whether the user was told that the server cannot run
    this.stops = new StopWindow();
    this.queue = Promise.resolve(); // the starts and stops, one after another
  }

  isRunning() {
    return this.client !== undefined && this.client.isRunning();
  }

  // Each of these waits for the ones asked for before it.
  start() {
    return this.serially(() => this.startNow());
  }

  stop() {
    return this.serially(() => this.stopNow());
  }

  // After a change of the setting: told again, counted afresh, and started anew.
  restart() {
    return this.serially(async () => {
      this.told = false;
      this.stops.clear();
      await this.stopNow();
      await this.startNow();
    });
  }

  serially(step) {
    this.queue = this.queue.then(step, step);
    return this.queue;
  }

  async startNow() {
    const configured = this.vscode.workspace.getConfiguration('fnrenum').get('server.path', '');
    const server = serverPath(configured, this.root);
    const problem = executableProblem(server.program);
    if (problem) {
      this.tellCannotRun(server.configured ? problem : `the bundled server is missing (${problem})`);
      return;
    }
    const state = { initialized: false }; // whether it answered initialize: a stop is a crash
    const client = new this.lc.LanguageClient(
      'fnrenum',
      'fnrenum',
      { command: server.program, args: [] },
      this.clientOptions(server.program, state),
    );
    this.client = client;
    try {
      await client.start();
      state.initialized = true;
    } catch (e) {
      this.tellCannotRun(`${server.program} stopped as it started (${e.message})`);
    }
  }

  clientOptions(program, state) {
    const { CloseAction, ErrorAction, RevealOutputChannelOn } = this.lc;
    return {
      // Saved files and untitled ones alike.
      documentSelector: [{ language: 'plaintext' }],
      outputChannel: this.output,
      // Problems are told by a message of their own.
      revealOutputChannelOn: RevealOutputChannelOn.Never,
      errorHandler: {
        error: () => ({ action: ErrorAction.Continue, handled: true }),
        // Started again after a crash, as language clients are, unless it keeps stopping; one
        // that stops as it starts has been told of already.
        closed: () => {
          if (!state.initialized) return { action: CloseAction.DoNotRestart, handled: true };
          if (this.stops.stopped(Date.now())) return { action: CloseAction.Restart, handled: true };
          this.tellCannotRun(
            `${program} stopped 5 times; its messages are in the output panel "fnrenum"`,
          );
          return { action: CloseAction.DoNotRestart, handled: true };
        },
      },
      initializationFailedHandler: (error) => {
        this.tellCannotRun(`${program} stopped as it started (${error.message})`);
        return false;
      },
    };
  }

  async stopNow() {
    const client = this.client;
    this.client = undefined;
    if (!client) return;
    try {
      await client.stop();
    } catch (e) {
      // It has gone already.
    }
  }

  // Tells the user once what to set; the server is not started again until the setting changes.
  tellCannotRun(why) {
    this.output.appendLine(`The language server cannot run: ${why}.`);
    if (this.told) return;
    this.told = true;
    const open = 'Open Settings';
    this.vscode.window
      .showErrorMessage(
        `fnrenum: the language server cannot run: ${why}. ` +
          'Set "fnrenum.server.path" to a fnrenum-lsp program (fnrenum 1.3.0 or later).',
        open,
      )
      .then((choice) => {
        if (choice === open) {
          this.vscode.commands.executeCommand(
            'workbench.action.openSettings',
            'fnrenum.server.path',
          );
        }
      });
  }

  dispose() {
    this.output.dispose();
  }
}

module.exports = { Session };
