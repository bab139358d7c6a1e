#!/usr/bin/env bash
# Vim or Neovim, with the runtime files of editors/vim as the only folder on 'runtimepath' but
# the editor's own:
# - a *.mml file is filetype mml, and every character of the probe song (mml_grammars probe) is
#   in the syntax group that `mml_grammars expect vim` names from what the converter does with
#   it; chosen positions of a small song are in the groups listed below;
# - :make with `:compiler mml2voz` runs the real program (as "mml2voz" on the PATH, which the
#   default 'makeprg' names, or as g:mml2voz_makeprg says) and fills the quickfix list with the
#   entries that the program's own lines name, no more: file, line, column, type and text, the
#   note of the cap joined to its warning, a failure's reason as an error for its file, file
#   names in the Windows form whole; none for the banner, the messages or the count. :cfirst and
#   :cnext land on the bytes the entries name. The command line's own warnings, which name no
#   file, are entries without one.
# Exits 77 (skipped) where the editor is missing (under CI=true it fails).
# Usage: vim_check.sh vim|nvim PROGRAM GRAMMARS SOURCE_DIR
set -u
editor=$1 program=$(realpath "$2") grammars=$(realpath "$3") src=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/skip.sh"
command -v "$editor" >/dev/null || skip "$editor is missing"
case $editor in
  nvim) run_editor=(nvim --headless -u NONE -i NONE) ;;
  *) run_editor=(vim -N -u NONE -i NONE -es) ;;
esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$program" "$tmp/bin/mml2voz"
export PATH="$tmp/bin:$PATH" MML_RUNTIME="$src/editors/vim"
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

# ---- Syntax ----------------------------------------------------------------------------------

# The groups of every character of SONG (in the current folder), into OUT.
groups() { # SONG OUT
  MML_SONG=$1 MML_OUT=$2 "${run_editor[@]}" -S "$here/syntax_dump.vim" >/dev/null 2>&1 </dev/null
  [ -s "$2" ] || fail "$editor wrote no syntax groups for $1"
}

mkdir "$tmp/syntax" && cd "$tmp/syntax" || exit 1
"$grammars" probe >probe.mml && "$grammars" expect vim probe.mml >probe.expected || exit 1
groups probe.mml probe.groups
if ! diff probe.expected probe.groups >probe.diff; then
  fail "the groups of the probe song are not what the converter reads (expected <, $editor >):"
  head -n 40 probe.diff
fi

# Chosen positions of a small song: LINE:COL GROUP.
cat >colours.mml <<'SONG'
// intro
t150 l8 o4 v12 $ c+8. d-4 e r8. R c4.. f1234
< > [2 g ]2 ^8 ; x
/ ld a,1 / load
SONG
cat >colours.expected <<'GROUPS'
1:1 mmlComment
1:8 mmlComment
2:1 mmlTempo
2:2 mmlNumber
2:6 mmlDefaultLength
2:9 mmlOctave
2:12 mmlVolume
2:13 mmlNumber
2:16 mmlLoopPoint
2:18 mmlNote
2:19 mmlNoteAccidental
2:20 mmlNoteLength
2:21 mmlNoteDot
2:24 mmlNoteAccidental
2:25 mmlNoteLength
2:29 mmlRest
2:30 mmlNoteLength
2:31 mmlNoteDot
2:33 mmlNote
2:35 mmlNote
2:37 mmlNoteDot
2:38 mmlDot
2:40 mmlNote
2:41 mmlNoteLength
2:43 mmlNoteLength
2:44 mmlSkipped
3:1 mmlOctaveDown
3:2 (none)
3:3 mmlOctaveUp
3:5 mmlRepeatStart
3:6 mmlNumber
3:10 mmlRepeatEnd
3:11 mmlSkipped
3:13 mmlTie
3:14 mmlNumber
3:16 mmlTrackEnd
3:18 mmlSkipped
4:1 mmlAssembler
4:9 mmlAssembler
4:10 mmlComment
4:15 mmlComment
GROUPS
groups colours.mml colours.groups
if ! grep -Fxv -f colours.groups colours.expected >colours.diff; then :; else
  fail "groups of colours.mml (expected, not found):"
  cat colours.diff
fi

# ---- :make -----------------------------------------------------------------------------------

# The quickfix entries that the program's lines name, "FILE|LINE|COL|TYPE|TEXT|1": warnings
# (type w) and errors (type e), a note joined to the entry before it, the note on CR LF line
# ends an entry of its own (type I, the whole line), and the reason of a file that could not be
# read or written (type E, no line).
named() {
  local line last=
  while IFS= read -r line; do
    if [[ $line =~ ^(.*):([0-9]+):([0-9]+):\ note:\ this\ line\ ends\ with\ CR\ LF ]]; then
      [ -n "$last" ] && printf '%s|1\n' "$last"
      last="${BASH_REMATCH[1]}|${BASH_REMATCH[2]}|${BASH_REMATCH[3]}|I|$line"
    elif [[ $line =~ ^(.*):([0-9]+):([0-9]+):\ (warning|error):\ (.*)$ ]]; then
      [ -n "$last" ] && printf '%s|1\n' "$last"
      last="${BASH_REMATCH[1]}|${BASH_REMATCH[2]}|${BASH_REMATCH[3]}|${BASH_REMATCH[4]:0:1}|${BASH_REMATCH[5]}"
    elif [[ $line =~ ^(.*):([0-9]+):([0-9]+):\ note:\ (.*)$ ]]; then
      last="$last\\n${BASH_REMATCH[4]}"
    elif [[ $line =~ ^mml2voz:\ (.*):\ (.*)$ && $line != "mml2voz: Can't "* ]]; then
      [ -n "$last" ] && printf '%s|1\n' "$last"
      last="${BASH_REMATCH[1]}|0|0|E|${BASH_REMATCH[2]}"
    fi
  done
  [ -n "$last" ] && printf '%s|1\n' "$last"
}

# Runs :make on SONG in the folder NAME, with MAKEPRG as g:mml2voz_makeprg when given; writes
# NAME/quickfix (the entries) and NAME/landed (FILE|LINE|COL where :cfirst and :cnext go).
make() { # NAME SONG [MAKEPRG]
  local dir=$tmp/$1
  (cd "$dir" && env MML_SONG="$2" MML_OUT="$dir/out" ${3+"MML_MAKEPRG=$3"} "${run_editor[@]}" \
    -S "$here/make_check.vim" >/dev/null 2>&1 </dev/null)
  if [ ! -f "$dir/out" ]; then
    fail "$1: $editor wrote nothing"
    return 1
  fi
  sed '/^--$/,$d' "$dir/out" >"$dir/quickfix"
  sed '1,/^--$/d' "$dir/out" >"$dir/landed"
}

# The entries are those that COMMAND's lines name, in NAME's folder.
same_as() { # NAME COMMAND...
  local name=$1
  shift
  (cd "$tmp/$name" && "$@" 2>&1 | named) >"$tmp/$name/expected"
  if ! diff "$tmp/$name/expected" "$tmp/$name/quickfix" >"$tmp/$name/diff"; then
    fail "$name: the quickfix list is not what the program's lines name (expected <, $editor >):"
    cat "$tmp/$name/diff"
    return 1
  fi
  [ -s "$tmp/$name/expected" ] || fail "$name: no entries"
}

# :cfirst and :cnext land on each entry's file, line and byte (of those within its file; but
# for the note on CR LF, whose CR the editor does not show in a file of that format).
landed() { # NAME
  local dir=$tmp/$1 want
  want=$(while IFS='|' read -r file lnum col type _; do
    [ "$type" = I ] && continue
    [ -f "$dir/$file" ] && [ "$lnum" -le "$(wc -l <"$dir/$file")" ] && echo "$file|$lnum|$col"
  done <"$dir/quickfix")
  [ -n "$want" ] || fail "$1: no entry to land on"
  grep -Fxv -f "$dir/landed" <<<"$want" >"$dir/missed" &&
    { fail "$1: :cnext did not land on:"; cat "$dir/missed"; }
}

# Several kinds of warning, with a character outside ASCII (two bytes) before one on its line:
# the default 'makeprg', -q -W, makes them errors.
mkdir "$tmp/default"
printf 't150 l1000 c d n\n\xc3\xa9 x c. o\n' >"$tmp/default/tune.mml"
if make default tune.mml; then
  same_as default mml2voz tune.mml -q -W -o tune.asm && landed default
  grep -q "^tune.mml|2|4|e|skipped letter 'x'" "$tmp/default/quickfix" ||
    fail "default: no error at the 'x' behind the two bytes of é (line 2, byte 4)"
fi

# Warnings (-w, type w) and the cap: 101 letters of a kind give 100 entries, the last with the
# note joined to it.
mkdir "$tmp/cap"
{ printf 'n%.0s' {1..101}; printf ' c1234\n'; } >"$tmp/cap/many.mml"
if make cap many.mml 'mml2voz %:S -q -w -o %:r:S.asm'; then
  same_as cap mml2voz many.mml -q -w -o many.asm && landed cap
  [ "$(grep -c '|w|skipped letter' "$tmp/cap/quickfix")" = 100 ] || fail "cap: not 100 letters"
  grep -q "^many.mml|1|100|w|skipped letter 'n': not a command \\[letter\\]\\\\nfurther warnings like" \
    "$tmp/cap/quickfix" || fail "cap: the note is not joined to the 100th warning"
fi

# A song with CR LF line ends: the note at its first pair is an entry of its own, between the
# warnings around it.
mkdir "$tmp/crlf"
printf 'n c\r\nd x\r\n' >"$tmp/crlf/crlf.mml"
if make crlf crlf.mml 'mml2voz %:S -q -w -o %:r:S.asm'; then
  same_as crlf mml2voz crlf.mml -q -w -o crlf.asm && landed crlf
  cut -d'|' -f2-4 "$tmp/crlf/quickfix" >"$tmp/crlf/places"
  diff - "$tmp/crlf/places" <<'PLACES' || fail "crlf: the entries' places and types"
1|1|w
1|4|I
2|3|w
3|1|w
PLACES
fi

# Windows file names, and failures: an output that is a folder, an input that is missing.
mkdir "$tmp/windows" "$tmp/windows/C:\\Users\\me\\out\\tune.asm"
printf 'c n;\n' >"$tmp/windows/C:\\Users\\me\\songs\\tune.mml"
printf 'c n;\n' >"$tmp/windows/songs\\tune.mml"
cat >"$tmp/windows/run.sh" <<'RUN'
mml2voz 'C:\Users\me\songs\tune.mml' -q -w -o a.asm
mml2voz 'songs\tune.mml' -q -W -o b.asm
mml2voz 'songs\tune.mml' -q -o 'C:\Users\me\out\tune.asm'
mml2voz missing.mml -q
RUN
printf 'c\n' >"$tmp/windows/any.mml"
if make windows any.mml 'sh run.sh'; then
  same_as windows sh run.sh && landed windows
  cut -d'|' -f1-4 "$tmp/windows/quickfix" >"$tmp/windows/places"
  diff - "$tmp/windows/places" <<'PLACES' || fail "windows: the entries' files"
C:\Users\me\songs\tune.mml|1|3|w
songs\tune.mml|1|3|e
C:\Users\me\out\tune.asm|0|0|E
missing.mml|0|0|E
PLACES
fi

# Lines that name no file: the command line's own warnings and errors are entries without one,
# and so is a failure to write standard output; the banner, the messages and the counts give
# none, and a program run by its path (also in the Windows form) names the file of its reason.
mkdir "$tmp/lines"
cat >"$tmp/lines/lines.txt" <<'LINES'

MML to VOZ v0.3 by Orvesk
Reads in a well-behaved MML file, spits out VOZMML ASM source

mml2voz: Can't open binary image 'x.mml'
mml2voz: Can't put file 'a.asm' in place; already in place from this run: b.asm.
Can't open file for writing.
mml2voz: warning: '-qW' is taken as '-q' (an option is its first two characters)
mml2voz: warning: ignored argument 'b.mml'
mml2voz: error: ignored argument 'b.mml'
tune.mml: 3 warnings
tune.mml: 1 warning, treated as an error
tune.mml: 5000 warnings (4900 not shown)
tune.mml: 5 warnings, treated as errors, 3 of them hand text to the assembler
tune.mml: 1 warning, which hands text to the assembler
mml2voz: unknown option '--outptu'; did you mean '--output'?
C:\songs\tune.mml: 0 warnings
/usr/bin/mml2voz: standard output: No space left on device
C:\tools\mml2voz.exe: C:\songs\tune.asm: Permission denied
./build/mml2voz: out/tune.asm: No such file or directory
mml2voz: option -o needs a file name
Try 'mml2voz --help' for more information.
LINES
printf 'c\n' >"$tmp/lines/any.mml"
if make lines any.mml 'cat lines.txt'; then
  diff - "$tmp/lines/quickfix" <<'ENTRIES' || fail "lines: the entries (expected <, $editor >)"
|0|0|w|'-qW' is taken as '-q' (an option is its first two characters)|1
|0|0|w|ignored argument 'b.mml'|1
|0|0|e|ignored argument 'b.mml'|1
|0|0|E|/usr/bin/mml2voz: standard output: No space left on device|1
C:\songs\tune.asm|0|0|E|Permission denied|1
out/tune.asm|0|0|E|No such file or directory|1
ENTRIES
fi

[ $failed -eq 0 ] && echo "$editor: syntax groups and :make as the converter has them"
exit $failed
