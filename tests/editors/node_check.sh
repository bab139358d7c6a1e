#!/usr/bin/env bash
# Runs one of the node checks here: node SCRIPT ARGS... Exits 77 (skipped) where node is missing
# (under CI=true it fails).
# Usage: node_check.sh SCRIPT ARGS...
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/skip.sh"
command -v node >/dev/null || skip "node is missing"
script=$1
shift
node "$here/$script" "$@"
