// What the settings say: the server to run, and whether it can run. Plain functions of the
// configuration and the file system, with no editor in them.
'use strict';

const fs = require('fs');
const path = require('path');

// The server to run: the setting's, or the one that comes with the extension.
function serverPath(configured, extensionRoot) {
  if (configured) return { program: configured, configured: true };
  return { program: path.join(extensionRoot, 'server', 'fnrenum-lsp'), configured: false };
}

// Why `program` cannot run, or null.
function executableProblem(program) {
  try {
    fs.accessSync(program, fs.constants.X_OK);
    return fs.statSync(program).isFile() ? null : `${program} is not a file`;
  } catch (e) {
    return e.code === 'ENOENT' ? `${program} does not exist` : `${program}: ${e.message}`;
  }
}

// The stops of a server over the last minutes: it is started again after a crash unless it
// keeps stopping.
class StopWindow {
  constructor(most = 5, minutes = 3) {
    this.most = most;
    this.span = minutes * 60 * 1000;
    this.times = [];
  }

  // Counts a stop at `now`; whether the server may be started again.
  stopped(now) {
    this.times = this.times.filter((t) => now - t < this.span).concat(now);
    return this.times.length < this.most;
  }

  clear() {
    this.times = [];
  }
}

module.exports = { serverPath, executableProblem, StopWindow };
