#!/usr/bin/env bash
# The bash completion, driven as bash drives it: in a bash subshell without start-up files, the
# file is sourced, `complete -p mml2voz` names its function, and each command line below, split
# into words as bash splits them (COMP_WORDS, COMP_CWORD), gives exactly the replies listed, in
# a folder that holds songs in either case, other files, a folder and a name with a blank.
# Usage: completion_check.sh COMPLETION_FILE
set -u
file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/songs"
cd "$tmp/songs" || exit 1
mkdir sub out.d
touch song.mml TUNE.MML 'my song.mml' notes.txt song.asm sub/inner.mml

# Each case: the words, the last being the one completed, then '=>' and the replies in the order
# of bytes, or nothing. Words are given as bash splits them: '=' breaks words.
cases=(
  "mml2voz '' => TUNE.MML|my song.mml|out.d|song.mml|sub"
  "mml2voz s => song.mml|sub"
  "mml2voz sub/ => sub/inner.mml"
  "mml2voz - => --help|--version|-h"
  "mml2voz --v => --version"
  "mml2voz song.mml '' => --directory|--fatal-warnings|--no-warn|--output|--pass-comments|--quiet|--reverse|--split|--sync|--warnings|-W|-c|-d|-o|-q|-r|-s|-w"
  "mml2voz song.mml --s => --split|--sync"
  "mml2voz song.mml --f => --fatal-warnings"
  "mml2voz song.mml -W --p => --pass-comments"
  "mml2voz song.mml --h =>"
  "mml2voz song.mml -o '' => TUNE.MML|my song.mml|notes.txt|out.d|song.asm|song.mml|sub"
  "mml2voz song.mml -o n => notes.txt"
  "mml2voz song.mml --output s => song.asm|song.mml|sub"
  "mml2voz song.mml --output = '' => TUNE.MML|my song.mml|notes.txt|out.d|song.asm|song.mml|sub"
  "mml2voz song.mml --output = so => song.asm|song.mml"
  "mml2voz song.mml -d '' => out.d|sub"
  "mml2voz song.mml --directory = o => out.d"
  "mml2voz song.mml -on => -onotes.txt"
  "mml2voz song.mml -do => -dout.d"
  "mml2voz song.mml -s -o x.asm -q => -q"
  "mml2voz song.mml --no => --no-warn"
  "mml2voz song.mml --no-warn s => shift-jis|slash|stray-digit"
  "mml2voz song.mml --no-warn = letter,n => letter,no-number|letter,noise-r|letter,not-text"
  "mml2voz song.mml -w --no-warn = '' => character|dot|drift|letter|long-number|loop|loop-count|no-number|noise-r|not-text|range|shift-jis|slash|stray-digit|track-end"
)
printf '%s\n' "${cases[@]}" >"$tmp/cases.txt"
bash --norc --noprofile -c '
  set -u
  source "$1" || exit 1
  registered=$(complete -p mml2voz) || { echo "FAIL complete -p mml2voz: nothing registered"; exit 1; }
  fn=${registered#*-F }
  fn=${fn%% *}
  failed=0
  while IFS= read -r line; do
    eval "COMP_WORDS=(${line%% =>*})"
    want=${line#* =>}
    want=${want# }
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$fn" mml2voz "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | sed "/^$/d" | paste -sd "|")
    if [ "$got" != "$want" ]; then
      echo "FAIL ${line%% =>*}: got \"$got\", expected \"$want\""
      failed=1
    fi
  done <"$2"
  exit $failed
' bash "$file" "$tmp/cases.txt"
status=$?
[ $status -eq 0 ] && echo "completion: ${#cases[@]} command lines"
exit $status
