#!/usr/bin/env bash
# Fuzzes one target of BUILD (a build folder configured with -DMML2VOZ_FUZZ=ON) for SECONDS,
# from its corpus in BUILD/corpus/TARGET, which gains the inputs that reach new code, with its
# dictionary and its longest input (fuzz/targets.sh). Further options go to libFuzzer
# (-fork=N, -print_final_stats=1, ...). A finding fails the run, its input in BUILD/ (crash-*,
# timeout-*, leak-*, oom-*). Usage: fuzz/run.sh BUILD TARGET SECONDS [OPTION...]
set -euo pipefail
here=$(dirname "$0")
. "$here/targets.sh"
build=$1
target=$2
seconds=$3
shift 3
dict=$here/mml.dict
[ "$target" = fuzz_lsp ] && dict=$here/lsp.dict
len=$(max_len "$target")
exec "$build/fuzz/$target" -dict="$dict" ${len:+-max_len=$len} -max_total_time="$seconds" \
  -timeout=10 -artifact_prefix="$build/" "$@" "$build/corpus/$target"
