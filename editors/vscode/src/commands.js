// The extension's commands: renumbering, inserting a note and sorting, each the server's own
// formatting or code action, made in the editor.
'use strict';

function commands(vscode, session) {
  const insertKind = vscode.CodeActionKind.Refactor.append('insert').append('fnrenum');
  const sortKind = vscode.CodeActionKind.Source.append('sortFootnotes').append('fnrenum');

  // The server's action of `kind` at the range, made: its edit, then its command.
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
    if (!session.isRunning()) {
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
    await runAction(editor, insertKind, editor.selection, 'fnrenum: a footnote cannot be inserted here.');
  }

  async function sort() {
    const editor = plainTextEditor();
    if (!editor) return;
    const doc = editor.document;
    const whole = doc.validateRange(new vscode.Range(0, 0, doc.lineCount, 0));
    await runAction(editor, sortKind, whole, 'fnrenum: the footnotes are in order of first citation.');
  }

  return { 'fnrenum.renumber': renumber, 'fnrenum.insert': insert, 'fnrenum.sort': sort };
}

module.exports = { commands };
