#!/usr/bin/env bash
# Runs every golden case: a folder holding
#   args             the arguments after the program's name, one per line
#   stdin            optional: standard input, handed over through a pipe (otherwise empty)
#   setup            optional: shell commands run in the scratch folder first
#   expected/status  the exit code
#   expected/stdout  standard output, byte for byte
#   expected/stderr  optional: standard error (otherwise it must be empty)
#   expected/files/  every file the run writes, byte for byte, and no others
# and any other files, the inputs, copied into a scratch folder where the program runs as
# "mml2voz".
#
# Usage: run_cases.sh [--update] PROGRAM CASES_DIR [CASE...]
#
# Without CASE names it takes every folder of CASES_DIR that holds an args file; a CASE named
# that holds none fails.
# With EXTRA_ARG set, it is added behind the first argument (the input) of every case that has
# some, and standard error is not compared: everything else must come out as without it.
# With --update, nothing is compared: the same run rewrites each case's expected/ from what the
# program did (status, stdout, stderr only when not empty, and files/ holding exactly the files
# the run wrote), for review with git diff. It does not take EXTRA_ARG.
set -u
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
if [ $# -lt 2 ]; then
  echo "Usage: run_cases.sh [--update] PROGRAM CASES_DIR [CASE...]"
  exit 2
fi
if [ $update -eq 1 ] && [ -n "${EXTRA_ARG:-}" ]; then
  echo "--update records the cases as they stand: unset EXTRA_ARG"
  exit 2
fi
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$(cd "$2" && pwd)
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin="$scratch/bin"
mkdir -p "$bin"
ln -s "$prog" "$bin/mml2voz"

show() { # how two files differ, with control characters made visible
  diff -u <(cat -A "$1") <(cat -A "$2") | head -n 40
}

# Runs the case in folder $c in the scratch folder $work; the exit code, standard output and
# standard error go to $scratch/status, stdout and stderr.
run_case() {
  local f args in
  mkdir -p "$work"
  for f in "$c"/*; do
    case $(basename "$f") in args | stdin | setup | expected) ;; *) cp -pR "$f" "$work/" ;; esac
  done
  mapfile -t args <"$c/args"
  # Right behind the input, so that an option that takes the next argument keeps its own.
  [ -n "${EXTRA_ARG:-}" ] && [ ${#args[@]} -gt 0 ] && args=("${args[0]}" "$EXTRA_ARG" "${args[@]:1}")
  in=/dev/null
  [ -f "$c/stdin" ] && in="$c/stdin"
  (
    cd "$work" || exit 99
    [ -f "$c/setup" ] && bash "$c/setup"
    # Through a pipe: the program must never seek in its input. Bounded, so that a program
    # that hangs (on a named pipe, say) fails its case with 124.
    cat "$in" | PATH="$bin:$PATH" timeout 60 mml2voz "${args[@]}" \
      >"$scratch/stdout" 2>"$scratch/stderr"
    echo $? >"$scratch/status"
  )
}

# The files the run wrote, relative to $work and each ended by a 0 byte: everything that is not
# an unchanged input.
written_files() {
  local f rel
  while IFS= read -r -d '' f; do
    rel=${f#"$work"/}
    [ -f "$c/$rel" ] && cmp -s "$c/$rel" "$f" && continue
    printf '%s\0' "$rel"
  done < <(find "$work" -type f -print0)
}

# Compares the run with the case's expected/; prints what differs, nothing when all matches.
compare_case() {
  local rel f want_err=/dev/null
  cmp -s "$scratch/status" "$c/expected/status" ||
    echo "  exit code $(cat "$scratch/status"), expected $(cat "$c/expected/status")"
  cmp -s "$scratch/stdout" "$c/expected/stdout" ||
    printf '  standard output differs:\n%s\n' "$(show "$c/expected/stdout" "$scratch/stdout")"
  [ -f "$c/expected/stderr" ] && want_err="$c/expected/stderr"
  [ -n "${EXTRA_ARG:-}" ] || cmp -s "$scratch/stderr" "$want_err" ||
    printf '  standard error differs:\n%s\n' "$(show "$want_err" "$scratch/stderr")"
  while IFS= read -r -d '' rel; do
    if [ ! -f "$c/expected/files/$rel" ]; then
      echo "  unexpected file $rel"
    elif ! cmp -s "$c/expected/files/$rel" "$work/$rel"; then
      printf '  %s differs:\n%s\n' "$rel" "$(show "$c/expected/files/$rel" "$work/$rel")"
    fi
  done < <(written_files)
  if [ -d "$c/expected/files" ]; then
    while IFS= read -r -d '' f; do
      rel=${f#"$c/expected/files"/}
      [ -f "$work/$rel" ] || echo "  missing file $rel"
    done < <(find "$c/expected/files" -type f -print0)
  fi
}

# Rewrites the case's expected/ from the run.
update_case() {
  local rel e="$c/expected"
  mkdir -p "$e"
  cp "$scratch/status" "$e/status"
  cp "$scratch/stdout" "$e/stdout"
  if [ -s "$scratch/stderr" ]; then
    cp "$scratch/stderr" "$e/stderr"
  else
    rm -f "$e/stderr"
  fi
  rm -rf "$e/files"
  while IFS= read -r -d '' rel; do
    mkdir -p "$(dirname "$e/files/$rel")"
    cp "$work/$rel" "$e/files/$rel"
  done < <(written_files)
}

failed=0
passed=0
names=("$@")
[ ${#names[@]} -gt 0 ] || names=($(cd "$cases" && ls))
for name in "${names[@]}"; do
  c="$cases/$name"
  if [ ! -f "$c/args" ]; then
    [ $# -eq 0 ] && continue
    echo "FAIL $name: no such case (no args file in $c)"
    failed=$((failed + 1))
    continue
  fi
  work="$scratch/run/$name"
  run_case
  if [ $update -eq 1 ]; then
    update_case
    echo "updated $name"
    passed=$((passed + 1))
    continue
  fi
  bad=$(compare_case)
  if [ -n "$bad" ]; then
    echo "FAIL $name"
    printf '%s\n' "$bad"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
if [ $update -eq 1 ]; then
  echo "golden cases: $passed updated, $failed failed (review with git diff)"
else
  echo "golden cases: $passed passed, $failed failed"
fi
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
