#!/usr/bin/env bash
# The Windows program against the POSIX one on the same random inputs, with CR LF pairs, lone
# CRs and Ctrl-Z bytes mixed in, and random options: the Windows program reads each input as it
# stands (in text mode), the POSIX one reads it translated (each CR LF a line feed, cut at the
# first Ctrl-Z). Their output files, standard output and error (where both name themselves
# mml2voz) and exit codes must be the same. Some inputs are long enough to cross input blocks, one with
# a CR LF pair split between the first two reads. Exits 77 (skipped) without a POSIX program.
# Usage: compare_check.sh WINDOWS_PROGRAM POSIX_PROGRAM EMULATOR [COUNT [SEED]]
set -u
windows=$1 posix=$2 emulator=$3 count=${4:-100} seed=${5:-20261224}
[ -n "$posix" ] && [ -x "$posix" ] || {
  echo "no POSIX program to compare with (MML2VOZ_POSIX_PROGRAM): skipped"
  exit 77
}
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
mkdir "$top/bin"
cp "$windows" "$top/bin/mml2voz.exe"
ln -s "$(cd "$(dirname "$posix")" && pwd)/$(basename "$posix")" "$top/bin/mml2voz"
RANDOM=$seed

# Input number $1: random tokens of the language, line ends of every kind and bytes that are no
# text; a Ctrl-Z in about one input of three; every tenth input 70 to 80 KB long.
song() {
  LC_ALL=C awk -v seed="$((seed + $1))" -v long="$(($1 % 10 == 0))" 'BEGIN {
    srand(seed)
    n = split("c d e f g a b r C R + - . 4 8 16 3. l8 o4 o v12 t150 q7 [2 ^4 ] $ < > ; ; // / x W n 0 " \
              "\t , é \r\n \r\n \r\n \n \r", t, " ")
    t[n + 1] = " "
    bytes = long ? 70000 + int(rand() * 10000) : int(rand() * 300)
    z = rand() < 0.33 ? int(rand() * (bytes + 1)) : -1
    for (at = 0; at < bytes; at += length(token)) {
      if (z >= at && z < at + 3) printf "%c", 26
      token = t[1 + int(rand() * (n + 1))]
      printf "%s", token
    }
  }'
}

failed=0
for i in $(seq 1 "$count"); do
  work="$top/run/$i"
  mkdir -p "$work/w" "$work/p"
  song "$i" >"$work/w/song.mml"
  # The first long input gets a CR LF pair right across the first read of 64 KiB.
  [ "$i" = 10 ] && perl -0777 -pi -e 'substr($_, 65535, 2) = "\r\n"' "$work/w/song.mml"
  perl -0777 -pe 's/\x1a.*//s; s/\r\n/\n/g' "$work/w/song.mml" >"$work/p/song.mml"
  # Random options; the song as a file or through standard input.
  args=()
  for o in -s -r -c -w -W -q; do [ $((RANDOM % 3)) = 0 ] && args+=("$o"); done
  [[ " ${args[*]} " != *" -s "* ]] && [ $((RANDOM % 4)) = 0 ] && args+=(-o -)
  input=song.mml
  [ $((RANDOM % 4)) = 0 ] && input=-
  for side in w p; do
    (
      cd "$work/$side" || exit 1
      if [ $side = w ]; then
        "$emulator" "$top/bin/mml2voz.exe" "$input" "${args[@]}" <song.mml >../out.$side 2>../err.$side
      else
        PATH="$top/bin:$PATH" mml2voz "$input" "${args[@]}" <song.mml >../out.$side 2>../err.$side
      fi
      echo $? >../status.$side
    )
  done
  bad=
  for f in status out err; do cmp -s "$work/$f.w" "$work/$f.p" || bad+=" $f"; done
  diff -r -x song.mml "$work/w" "$work/p" >/dev/null || bad+=" files"
  if [ -n "$bad" ]; then
    echo "FAIL input $i ($input ${args[*]}): differs in$bad (kept in $work)"
    failed=$((failed + 1))
    trap - EXIT  # the inputs stay for a look
  fi
done
echo "exit codes met: $(cat "$top"/run/*/status.p | sort | uniq -c | tr -s ' \n' ' ')"
echo "windows against posix: $((count - failed)) passed, $failed failed"
[ $failed = 0 ]
