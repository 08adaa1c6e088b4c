// The extension's commands: renumbering, inserting a note and sorting, each the server's own
// formatting or code action, made in the editor.
'use strict';

function commands(vscode, session) {
  const insertKind = vscode.CodeActionKind.Refactor.append('insert').append('fnrenum');
  const sortKind = vscode.CodeActionKind.Source.append('sortFootnotes').append('fnrenum');

  // Runs `attempt` until it has made its edit for the version of the document it was computed
  // for, a few times: `attempt(current)` says whether it is done, `current()` whether the
  // document is still the version it started on. When the writer keeps typing, says so.
  async function forOneVersion(doc, attempt, undone) {
    for (let tries = 0; tries < 4; tries += 1) {
      const version = doc.version;
      if (await attempt(() => doc.version === version)) return;
    }
    vscode.window.showWarningMessage(`fnrenum: the document kept changing, so ${undone}; try again.`);
  }

  // The server's action of `kind` at the range, made: its edit, then its command, which moves
  // the cursor only once the edit is in.
  function runAction(editor, kind, rangeOf, none, undone) {
    const doc = editor.document;
    return forOneVersion(
      doc,
      async (current) => {
        // The server offers its actions without their edits; the first of the kind asked for
        // is resolved with its edit.
        const actions = await vscode.commands.executeCommand(
          'vscode.executeCodeActionProvider',
          doc.uri,
          rangeOf(),
          kind.value,
          1,
        );
        if (!current()) return false;
        const action = (actions || []).find((a) => a.kind && kind.contains(a.kind));
        if (!action) {
          vscode.window.showInformationMessage(none);
          return true;
        }
        if (action.disabled) {
          vscode.window.showWarningMessage(
            `fnrenum: ${action.title} waits: ${action.disabled.reason}.`,
          );
          return true;
        }
        if (action.edit && !(await vscode.workspace.applyEdit(action.edit))) return false;
        if (action.command) {
          await vscode.commands.executeCommand(
            action.command.command,
            ...(action.command.arguments || []),
          );
        }
        return true;
      },
      undone,
    );
  }

  function plainTextEditor() {
    const editor = vscode.window.activeTextEditor;
    if (!editor || editor.document.languageId !== 'plaintext') {
      vscode.window.showInformationMessage('fnrenum works on plain-text documents.');
      return undefined;
    }
    if (!session.isRunning()) {
      vscode.window.showErrorMessage(
        'fnrenum: the language server is not running; set "fnrenum.server.path".',
      );
      return undefined;
    }
    return editor;
  }

  // Formatting's edits, made for the version they were computed for.
  async function renumber() {
    const editor = plainTextEditor();
    if (!editor) return;
    const doc = editor.document;
    await forOneVersion(
      doc,
      async (current) => {
        const edits = await vscode.commands.executeCommand(
          'vscode.executeFormatDocumentProvider',
          doc.uri,
          { tabSize: editor.options.tabSize, insertSpaces: editor.options.insertSpaces },
        );
        if (!current()) return false;
        if (!edits || edits.length === 0) return true;
        const change = new vscode.WorkspaceEdit();
        change.set(doc.uri, edits);
        return vscode.workspace.applyEdit(change);
      },
      'it was not renumbered',
    );
  }

  async function insert() {
    const editor = plainTextEditor();
    if (!editor) return;
    await runAction(
      editor,
      insertKind,
      () => editor.selection,
      'fnrenum: a footnote cannot be inserted here.',
      'the footnote was not inserted',
    );
  }

  async function sort() {
    const editor = plainTextEditor();
    if (!editor) return;
    const doc = editor.document;
    const whole = () => doc.validateRange(new vscode.Range(0, 0, doc.lineCount, 0));
    await runAction(
      editor,
      sortKind,
      whole,
      'fnrenum: the footnotes are in order of first citation.',
      'the footnotes were not sorted',
    );
  }

  return { 'fnrenum.renumber': renumber, 'fnrenum.insert': insert, 'fnrenum.sort': sort };
}

module.exports = { commands };
