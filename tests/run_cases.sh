#!/usr/bin/env bash
# Runs every golden case: a folder holding
#   args             the arguments after the program's name, one per line
#   stdin            optional: standard input, handed over through a pipe (otherwise empty)
#   setup            optional: shell commands run in the scratch folder first
#   expected/status  the exit code
#   expected/stdout  standard output, byte for byte
#   expected/stderr  optional: standard error (otherwise it must be empty)
#   expected/files/  every file the run writes, byte for byte, and no others
#   posix-only       optional: why the case holds for POSIX systems alone (a setup of links,
#                    FIFOs or /dev/full, the system's own error texts); Windows skips it
#   expected-windows/  optional: the whole expectation on Windows, in the form of expected/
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
#
# With PLATFORM=windows, PROGRAM is the Windows program, run by the command EMULATOR names
# (wine, say) where one is set. It reads its input in text mode, where a CR LF pair is a line
# feed and a Ctrl-Z ends the input: each case's inputs and standard input are handed to it with
# CR LF line ends (a CR put in front of every line feed), which text mode reads back as the very
# bytes of the case, so that its expected/ holds as it stands. A case where the platforms must
# differ has an expected-windows/ and gets its inputs as they stand; a case whose inputs hold a
# Ctrl-Z, which text mode reads as their end, needs one. The program is run by its whole path,
# and its messages name it "mml2voz" all the same. --update then writes expected-windows/ of
# the cases named, or of those that have one.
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
windows=0
[ "${PLATFORM:-}" = windows ] && windows=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin="$scratch/bin"
mkdir -p "$bin"
if [ $windows -eq 1 ]; then
  cp "$prog" "$bin/mml2voz.exe"
  run=(${EMULATOR:-} "$bin/mml2voz.exe")
else
  ln -s "$prog" "$bin/mml2voz"
  run=(mml2voz)
fi

show() { # how two files differ, with control characters made visible
  diff -u <(cat -A "$1") <(cat -A "$2") | head -n 40
}

# The case's inputs, as the program gets them, in $inputs: its other files and stdin; on Windows,
# held against expected/, with CR LF line ends.
prepare_inputs() {
  local f
  inputs="$scratch/inputs/$name"
  mkdir -p "$inputs"
  for f in "$c"/*; do
    case $(basename "$f") in
      args | setup | expected | expected-windows | posix-only) ;;
      *) cp -pR "$f" "$inputs/" ;;
    esac
  done
  [ $windows -eq 1 ] && [ "$e" = "$c/expected" ] || return 0
  find "$inputs" -type f -exec perl -0777 -pi -e 's/\n/\r\n/g' {} +
}

# Runs the case in folder $c in the scratch folder $work; the exit code, standard output and
# standard error go to $scratch/status, stdout and stderr.
run_case() {
  local f args in=/dev/null
  mkdir -p "$work"
  for f in "$inputs"/*; do
    [ -e "$f" ] || continue
    [ "$(basename "$f")" = stdin ] && in=$f || cp -pR "$f" "$work/"
  done
  mapfile -t args <"$c/args"
  # Right behind the input, so that an option that takes the next argument keeps its own.
  [ -n "${EXTRA_ARG:-}" ] && [ ${#args[@]} -gt 0 ] && args=("${args[0]}" "$EXTRA_ARG" "${args[@]:1}")
  (
    cd "$work" || exit 99
    [ -f "$c/setup" ] && bash "$c/setup"
    # Through a pipe: the program must never seek in its input. Bounded, so that a program
    # that hangs (on a named pipe, say) fails its case with 124.
    cat "$in" | PATH="$bin:$PATH" timeout 60 "${run[@]}" "${args[@]}" \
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
    [ -f "$inputs/$rel" ] && cmp -s "$inputs/$rel" "$f" && continue
    printf '%s\0' "$rel"
  done < <(find "$work" -type f -print0)
}

# Compares the run with the case's expectation $e; prints what differs, nothing when all
# matches.
compare_case() {
  local rel f want_err=/dev/null
  cmp -s "$scratch/status" "$e/status" ||
    echo "  exit code $(cat "$scratch/status"), expected $(cat "$e/status"); standard error:" \
      "$(head -c 400 "$scratch/stderr")"
  cmp -s "$scratch/stdout" "$e/stdout" ||
    printf '  standard output differs:\n%s\n' "$(show "$e/stdout" "$scratch/stdout")"
  [ -f "$e/stderr" ] && want_err="$e/stderr"
  [ -n "${EXTRA_ARG:-}" ] || cmp -s "$scratch/stderr" "$want_err" ||
    printf '  standard error differs:\n%s\n' "$(show "$want_err" "$scratch/stderr")"
  while IFS= read -r -d '' rel; do
    if [ ! -f "$e/files/$rel" ]; then
      echo "  unexpected file $rel"
    elif ! cmp -s "$e/files/$rel" "$work/$rel"; then
      printf '  %s differs:\n%s\n' "$rel" "$(show "$e/files/$rel" "$work/$rel")"
    fi
  done < <(written_files)
  if [ -d "$e/files" ]; then
    while IFS= read -r -d '' f; do
      rel=${f#"$e/files"/}
      [ -f "$work/$rel" ] || echo "  missing file $rel"
    done < <(find "$e/files" -type f -print0)
  fi
}

# Rewrites the case's expectation $e from the run.
update_case() {
  local rel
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
skipped=0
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
  e="$c/expected"
  if [ $windows -eq 1 ]; then
    if [ -f "$c/posix-only" ]; then
      skipped=$((skipped + 1))
      continue
    fi
    if [ -d "$c/expected-windows" ] || { [ $update -eq 1 ] && [ $# -gt 0 ]; }; then
      e="$c/expected-windows"
    elif [ $update -eq 1 ]; then
      continue
    elif grep -rqlP '\x1a' --exclude-dir=expected "$c"; then
      echo "FAIL $name: its inputs hold a Ctrl-Z, which Windows reads as their end:" \
        "it needs an expected-windows/"
      failed=$((failed + 1))
      continue
    fi
  fi
  work="$scratch/run/$name"
  prepare_inputs
  run_case
  if [ $update -eq 1 ]; then
    update_case
    echo "updated $name"
    passed=$((passed + 1))
    continue
  fi
  bad=$(compare_case)
  # Under load the emulator now and then fails to start the program: it ends with 1 and
  # nothing on standard output. Such a run is taken once more, and said so.
  if [ -n "$bad" ] && [ -n "${EMULATOR:-}" ] && [ "$(cat "$scratch/status")" = 1 ] &&
    [ ! -s "$scratch/stdout" ] && [ "$(cat "$e/status")" != 1 ]; then
    echo "note: $name ran again: its first run ended with 1 and printed nothing" \
      "($(head -c 200 "$scratch/stderr" | tr '\n' ' '))"
    rm -rf "$work"
    run_case
    bad=$(compare_case)
  fi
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
elif [ $skipped -gt 0 ]; then
  echo "golden cases: $passed passed, $failed failed, $skipped skipped (POSIX only)"
else
  echo "golden cases: $passed passed, $failed failed"
fi
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
