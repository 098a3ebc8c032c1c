#!/usr/bin/env bash
# The hook definition at the top of the repository, as the pre-commit
# tool runs it in a site kept in git: a commit of a page that still holds
# a language tag fails and names the page, whatever the case of its name;
# once it is cleaned the commit goes through; other files are not passed.
# Exits 77 (skipped) when the tool is not installed.
# Usage: precommit_hook_test.sh SOURCE_DIR PROGRAM_DIR
set -euo pipefail
source_dir=$1
program_dir=$2

if ! command -v pre-commit >/dev/null || ! command -v git >/dev/null; then
	echo "skipped: pre-commit or git is not installed (scripts/test installs them)"
	exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quellmark-hook.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work PRE_COMMIT_HOME=$work/cache PATH=$program_dir:$PATH
export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org
export GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.org

# The hooks as a repository of their own, as pre-commit fetches them.
git init -q "$work/hooks"
cp "$source_dir/.pre-commit-hooks.yaml" "$work/hooks/"
git -C "$work/hooks" add .pre-commit-hooks.yaml
git -C "$work/hooks" commit -qm hooks
rev=$(git -C "$work/hooks" rev-parse HEAD)

git init -q "$work/site"
cd "$work/site"
cat >.pre-commit-config.yaml <<YAML
repos:
- repo: $work/hooks
  rev: $rev
  hooks:
  - id: quellmark-check
YAML
printf '<p><span lang="en-us">Hello</span> world</p>\n' >News.HTM
printf '<p>clean</p>\n' >index.html
printf 'no page <span lang="x">\n' >notes.txt
git add .pre-commit-config.yaml
git commit -qm config --no-verify
pre-commit install >/dev/null

git add News.HTM index.html notes.txt
if said=$(git commit -qm pages 2>&1); then
	fail "a commit with a language tag went through: $said"
fi
grep -q '^News.HTM: 1 language tags$' <<<"$said" || fail "the page is not named: $said"
grep -q 'notes.txt' <<<"$said" && fail "a file that is no page was passed: $said"

quellmark --yes --quiet News.HTM >/dev/null
rm -f News.bak
git add News.HTM
said=$(git commit -qm pages 2>&1) || fail "the cleaned pages were refused: $said"
[ "$(git log --format=%s -1)" = pages ] || fail "no commit was made"
echo "hook: refused a page with a language tag, took it once cleaned"
