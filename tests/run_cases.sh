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
# "mml2voz". Usage: run_cases.sh PROGRAM CASES_DIR [CASE...]
# With EXTRA_ARG set, it is added behind the arguments of every case that has some, and standard
# error is not compared: everything else must come out as without it.
set -u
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

failed=0
passed=0
names=("$@")
[ ${#names[@]} -gt 0 ] || names=($(cd "$cases" && ls))
for name in "${names[@]}"; do
  c="$cases/$name"
  [ -f "$c/args" ] || continue
  work="$scratch/run/$name"
  mkdir -p "$work"
  for f in "$c"/*; do
    case $(basename "$f") in args | stdin | setup | expected) ;; *) cp -pR "$f" "$work/" ;; esac
  done
  mapfile -t args <"$c/args"
  [ -n "${EXTRA_ARG:-}" ] && [ ${#args[@]} -gt 0 ] && args+=("$EXTRA_ARG")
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
  bad=""
  cmp -s "$scratch/status" "$c/expected/status" ||
    bad+="  exit code $(cat "$scratch/status"), expected $(cat "$c/expected/status")"$'\n'
  cmp -s "$scratch/stdout" "$c/expected/stdout" ||
    bad+="  standard output differs:"$'\n'"$(show "$c/expected/stdout" "$scratch/stdout")"$'\n'
  want_err=/dev/null
  [ -f "$c/expected/stderr" ] && want_err="$c/expected/stderr"
  [ -n "${EXTRA_ARG:-}" ] || cmp -s "$scratch/stderr" "$want_err" ||
    bad+="  standard error differs:"$'\n'"$(show "$want_err" "$scratch/stderr")"$'\n'
  # Files the run wrote: everything that is not an unchanged input.
  while IFS= read -r -d '' f; do
    rel=${f#"$work"/}
    [ -f "$c/$rel" ] && cmp -s "$c/$rel" "$f" && continue
    if [ ! -f "$c/expected/files/$rel" ]; then
      bad+="  unexpected file $rel"$'\n'
    elif ! cmp -s "$c/expected/files/$rel" "$f"; then
      bad+="  $rel differs:"$'\n'"$(show "$c/expected/files/$rel" "$f")"$'\n'
    fi
  done < <(find "$work" -type f -print0)
  if [ -d "$c/expected/files" ]; then
    while IFS= read -r -d '' f; do
      rel=${f#"$c/expected/files"/}
      [ -f "$work/$rel" ] || bad+="  missing file $rel"$'\n'
    done < <(find "$c/expected/files" -type f -print0)
  fi
  if [ -n "$bad" ]; then
    echo "FAIL $name"
    printf '%s' "$bad"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "golden cases: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
