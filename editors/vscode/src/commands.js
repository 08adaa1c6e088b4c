// The extension's commands: renumbering, inserting a note and sorting, each the server's own
// formatting or code action, made in the editor.
'use strict';

function commands(vscode, session) {
  const insertKind = vscode.CodeActionKind.Refactor.append('insert').append('fnrenum');
  const sortKind = vscode.CodeActionKind.Source.append('sortFootnotes').append('fnrenum');

  // The server's action of `kind` at the range, made: its edit, for the version of the
  // document it was computed for, then its command. When the writer types meanwhile, the
  // action is asked for again for the new text, a few times; the cursor moves only once the
  // edit is in.
  async function runAction(editor, kind, rangeOf, none, undone) {
    const doc = editor.document;
    for (let tries = 0; tries < 4; tries += 1) {
      const version = doc.version;
      // The server offers its actions without their edits; the first of the kind asked for is
      // resolved with its edit.
      const actions = await vscode.commands.executeCommand(
        'vscode.executeCodeActionProvider',
        doc.uri,
        rangeOf(),
        kind.value,
        1,
      );
      if (doc.version !== version) continue;
      const action = (actions || []).find((a) => a.kind && kind.contains(a.kind));
      if (!action) {
        vscode.window.showInformationMessage(none);
        return;
      }
      if (action.disabled) {
        vscode.window.showWarningMessage(`fnrenum: ${action.title} waits: ${action.disabled.reason}.`);
        return;
      }
      if (action.edit && !(await vscode.workspace.applyEdit(action.edit))) continue;
      if (action.command) {
        await vscode.commands.executeCommand(
          action.command.command,
          ...(action.command.arguments || []),
        );
      }
      return;
    }
    vscode.window.showWarningMessage(
      `fnrenum: the document kept changing, so ${undone}; try again.`,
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

  // Formatting's edits, made for the version they were computed for, asked for again when the
  // writer types meanwhile.
  async function renumber() {
    const editor = plainTextEditor();
    if (!editor) return;
    const doc = editor.document;
    for (let tries = 0; tries < 4; tries += 1) {
      const version = doc.version;
      const edits = await vscode.commands.executeCommand(
        'vscode.executeFormatDocumentProvider',
        doc.uri,
        { tabSize: editor.options.tabSize, insertSpaces: editor.options.insertSpaces },
      );
      if (doc.version !== version) continue;
      if (!edits || edits.length === 0) return;
      const change = new vscode.WorkspaceEdit();
      change.set(doc.uri, edits);
      if (await vscode.workspace.applyEdit(change)) return;
    }
    vscode.window.showWarningMessage(
      'fnrenum: the document kept changing, so it was not renumbered; try again.',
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
