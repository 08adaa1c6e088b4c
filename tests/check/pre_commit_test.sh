#!/bin/bash
# Debian's pre-commit on a throwaway repository with the hooks of .pre-commit-hooks.yaml: the
# commit fails, fnrenum-fix puts the manuscript in order, the next commit passes, and a source
# file with brackets is never touched.
# Usage: pre_commit_test.sh FOLDER_OF_FNRENUM_CHECK SOURCE_DIR
set -euo pipefail
bin=$1
src=$2
command -v pre-commit >/dev/null || { echo "pre-commit is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git_here() { git -c user.name=fnrenum -c user.email=fnrenum@localhost -c init.defaultBranch=main "$@"; }
# The hooks' repository, at a commit, as pre-commit clones it.
mkdir "$work/hooks"
cp "$src/.pre-commit-hooks.yaml" "$work/hooks/"
(cd "$work/hooks" && git_here init -q && git_here add -A && git_here commit -qm hooks)
rev=$(git -C "$work/hooks" rev-parse HEAD)
mkdir "$work/book"
cd "$work/book"
git_here init -q
cat > .pre-commit-config.yaml <<YAML
repos:
  - repo: $work/hooks
    rev: $rev
    hooks:
      - id: fnrenum-check
      - id: fnrenum-fix
YAML
printf 'A[2] b[1].\n@footnote:\n[2] y\n[1] x\n' > book.txt
printf 'int a[2];\n@footnote:\n[2] y\n[1] x\n' > code.c
export PATH="$bin:$PATH" PRE_COMMIT_HOME="$work/cache"
pre-commit install >/dev/null
git_here add -A
if git_here commit -qm first >"$work/first.log" 2>&1; then
  echo "the first commit passed"; cat "$work/first.log"; exit 1
fi
grep -q 'book.txt:1:1: error: 4 references would be renumbered' "$work/first.log" ||
  { echo "the failing hook did not say why:"; cat "$work/first.log"; exit 1; }
[ "$(cat book.txt)" = "$(printf 'A[1] b[2].\n@footnote:\n[1] y\n[2] x')" ] ||
  { echo "fnrenum-fix left book.txt as:"; cat book.txt; exit 1; }
[ "$(cat code.c)" = "$(printf 'int a[2];\n@footnote:\n[2] y\n[1] x')" ] ||
  { echo "code.c was changed"; exit 1; }
git_here add -A
git_here commit -qm second >"$work/second.log" 2>&1 ||
  { echo "the second commit failed:"; cat "$work/second.log"; exit 1; }
echo "pre-commit: the commit failed, fnrenum-fix put book.txt in order, the next one passed"
