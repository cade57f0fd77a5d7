#!/usr/bin/env bash
# check-docs.sh on a small tree of its own: a stale section reference, an environment variable
# and a flag that no code reads are each reported; the ones that are right are not.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-docs.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/guide"
cat >"$tree/main.sh" <<'CODE'
echo "${SONVALE_READ_SETTING:-}"; case $1 in --read-flag) ;; esac
CODE
cat >"$tree/guide/README.md" <<'DOC'
# Guide

## Present section
DOC
cat >"$tree/README.md" <<'DOC'
# Tree

Set `SONVALE_READ_SETTING=1` and pass `--read-flag`; see `guide/README.md`, "Present section",
and `guide/README.md` ("Present
section").

Stale: `guide/README.md`, "Gone section"; `SONVALE_UNREAD_SETTING`; `main.sh [--unread-flag]`.
DOC
set +e
out=$("$check" "$tree" 2>&1)
rc=$?
set -e
expected='README.md:7: `guide/README.md` has no section "Gone section"
README.md:7: variable `SONVALE_UNREAD_SETTING` is read by no code
README.md:7: flag `--unread-flag` is read by no code
3 fault(s) in 2 documents'
if [ "$rc" -ne 1 ] || [ "$(sort <<<"$out")" != "$(sort <<<"$expected")" ]; then
  printf 'exit %s, output:\n%s\nexpected exit 1 and:\n%s\n' "$rc" "$out" "$expected"
  exit 1
fi
