// The language server's session: one object owns the client, its process, the output channel
// and what it registered, and starts and stops them one at a time, so that two quick changes
// of the setting never leave two servers.
'use strict';

const { spawn } = require('child_process');
const { serverPath, executableProblem, StopWindow } = require('./settings');

// How long a server has to answer `initialize`: fnrenum-lsp answers at once.
const startLimit = 10000;

// Ends a server's process and those it started (a wrapper script's own), all of its process
// group, and makes sure of it a second later.
function end(child) {
  if (!child || child.pid === undefined) return;
  const signal = (name) => {
    try {
      process.kill(-child.pid, name);
    } catch (e) {
      // The group has gone.
    }
  };
  signal('SIGTERM');
  setTimeout(() => signal('SIGKILL'), 1000).unref();
}

class Session {
  // `editor` is the vscode module, `Client` the language client's class and its enums.
  constructor(editor, languageClient, extensionRoot, limit = startLimit) {
    this.vscode = editor;
    this.lc = languageClient;
    this.root = extensionRoot;
    this.output = editor.window.createOutputChannel('fnrenum');
    this.client = undefined;
    this.told = false; // whether the user was told that the server cannot run
    this.stops = new StopWindow();
    this.queue = Promise.resolve(); // the starts and stops, one after another
    this.limit = limit;
    this.process = undefined; // the server's process, started here so that it can be ended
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
    // Whether it answered initialize (a stop is then a crash), and whether its start was given
    // up on, so that what its client says afterwards is not told.
    const state = { initialized: false, given_up: false };
    // The process is the session's own: one that fails to start, stops or is replaced is ended.
    const run = () => {
      end(this.process);
      // In a process group of its own, so that what it starts is ended with it.
      const child = spawn(server.program, [], { stdio: 'pipe', detached: true });
      child.on('error', (e) => this.output.appendLine(`${server.program}: ${e.message}`));
      this.process = child;
      return Promise.resolve(child);
    };
    const client = new this.lc.LanguageClient(
      'fnrenum',
      'fnrenum',
      run,
      this.clientOptions(server.program, state, () => this.client === client),
    );
    this.client = client;
    let timer;
    const late = new Promise((resolve) => {
      timer = setTimeout(() => resolve('late'), this.limit);
    });
    const started = client.start();
    try {
      if ((await Promise.race([started, late])) === 'late') {
        started.catch(() => {});
        state.given_up = true;
        this.failed(client, `${server.program} did not answer within ${this.limit / 1000} s`);
        return;
      }
      state.initialized = true;
    } catch (e) {
      if (!state.given_up && this.client === client) {
        state.given_up = true;
        this.failed(client, `${server.program} stopped as it started (${e.message})`);
      }
    } finally {
      clearTimeout(timer);
    }
  }

  // A start that failed: said once, and its process ended.
  failed(client, why) {
    this.tellCannotRun(why);
    if (this.client === client) this.client = undefined;
    client.stop(1000).catch(() => {});
    end(this.process);
    this.process = undefined;
  }

  // `current` says whether the client is still the session's: one stopped or replaced says
  // nothing more.
  clientOptions(program, state, current) {
    const { CloseAction, ErrorAction, RevealOutputChannelOn } = this.lc;
    return {
      // Saved files and untitled ones alike.
      // Markdown too: its [^1] notes, with warnings, renumbering as formatting and fix-all,
      // hover, definition and references.
      documentSelector: [{ language: 'plaintext' }, { language: 'markdown' }],
      outputChannel: this.output,
      // Problems are told by a message of their own.
      revealOutputChannelOn: RevealOutputChannelOn.Never,
      errorHandler: {
        error: () => ({ action: ErrorAction.Continue, handled: true }),
        // Started again after a crash, as language clients are, unless it keeps stopping; one
        // that stops as it starts has been told of already.
        closed: () => {
          if (!state.initialized || !current()) {
            if (current()) end(this.process);
            return { action: CloseAction.DoNotRestart, handled: true };
          }
          if (this.stops.stopped(Date.now())) return { action: CloseAction.Restart, handled: true };
          this.tellCannotRun(
            `${program} stopped 5 times; its messages are in the output panel "fnrenum"`,
          );
          end(this.process);
          return { action: CloseAction.DoNotRestart, handled: true };
        },
      },
      initializationFailedHandler: (error) => {
        if (!state.given_up && current()) {
          this.tellCannotRun(`${program} stopped as it started (${error.message})`);
        }
        return false;
      },
    };
  }

  async stopNow() {
    const client = this.client;
    this.client = undefined;
    if (!client) return;
    try {
      await client.stop(2000);
    } catch (e) {
      // It has gone already.
    }
    end(this.process);
    this.process = undefined;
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
        if (choice === open) this.openSetting();
      });
  }

  // The settings where the setting can be set: it is the machine's, so in a remote window
  // (code-server, Remote-SSH, WSL) those of the remote machine.
  openSetting() {
    const remote = this.vscode.env && this.vscode.env.remoteName;
    this.vscode.commands.executeCommand(
      remote ? 'workbench.action.openRemoteSettings' : 'workbench.action.openSettings',
      { query: 'fnrenum.server.path' },
    );
  }

  dispose() {
    this.output.dispose();
  }
}

module.exports = { Session };
