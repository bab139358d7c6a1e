#!/usr/bin/env bash
# Whole-process benchmark: builds Release with the bench programs, generates the corpus and
# prints every figure with its target. Usage: bench/run.sh [BUILD_DIR]   (default build-bench)
# Needs valgrind, GNU time (/usr/bin/time) and Google Benchmark; takes a minute or two.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$src/build-bench}" && cd "${1:-$src/build-bench}" && pwd)

for tool in valgrind /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh needs $tool (Debian packages valgrind, time)"; exit 1; }
done
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMML2VOZ_BENCH=ON -DMML2VOZ_TESTS=OFF >/dev/null
cmake --build "$build" -j >/dev/null
conv=$build/mml2voz
bb=$build/bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bb/gen_corpus" 5K >s5k.mml
"$bb/gen_corpus" 1M >s1m.mml
"$bb/gen_corpus" 64M >s64m.mml
"$bb/gen_corpus" 1M comments >c1m.mml
"$bb/gen_corpus" 64M comments >c64m.mml
size() { stat -c %s "$1"; }

# Runs PROGRAM ARGS in a fresh folder of its own and prints the folder.
in_dir() {
  local d
  d=$(mktemp -d "$work/run.XXXX")
  (cd "$d" && "$@" >/dev/null)
  echo "$d"
}
# The median wall time of N runs (in turns) of each command, one line per command; see
# run_timer.cpp for --fresh.
times() { "$bb/run_timer" "$@" | awk '{print $1}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
check() { awk -v v="$1" -v op="$2" -v t="$3" 'BEGIN {
  ok = (op == "<=") ? v <= t : v >= t; printf "%s (target %s %s)", ok ? "ok" : "MISSED", op, t }'; }

echo "corpus: song $(size s5k.mml), $(size s1m.mml), $(size s64m.mml) bytes;" \
  "comment-heavy $(size c1m.mml), $(size c64m.mml) bytes"

# The reference design must write the very same files, or the comparison means nothing.
same=yes
for input in s1m.mml c1m.mml; do
  for opts in "" -s -c -r; do
    a=$(in_dir "$conv" "$work/$input" $opts)
    b=$(in_dir "$bb/stdio_design" "$work/$input" $opts)
    diff -r "$a" "$b" >/dev/null || { same=no; echo "stdio design differs: $input $opts"; }
    rm -rf "$a" "$b"
  done
done
echo "stdio design writes the same files as the converter: $same"
[ "$same" = yes ] || exit 1

# Instructions in user space for the whole run, start-up included.
irefs() {
  local d
  d=$(mktemp -d "$work/cg.XXXX")
  (cd "$d" && valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$@" \
    2>&1 >/dev/null | awk '/I *refs:/ { gsub(",", "", $NF); print $NF }')
  rm -rf "$d"
}
i_song=$(irefs "$conv" "$work/s1m.mml")
i_split=$(irefs "$conv" "$work/s1m.mml" -s)
i_com=$(irefs "$conv" "$work/c1m.mml")
ipb=$(ratio "$i_song" "$(size s1m.mml)")
ipb_split=$(ratio "$i_split" "$(size s1m.mml)")
ipb_com=$(ratio "$i_com" "$(size c1m.mml)")
echo "instructions per input byte, 1 MiB: $ipb $(check "$ipb" "<=" 30);" \
  "split mode $ipb_split, comment-heavy $ipb_com"
# The warnings of -w ride on the same translator: on a song with few of them they cost little.
i_warn=$(irefs "$conv" "$work/s1m.mml" -w)
r_warn=$(ratio "$i_warn" "$i_song")
echo "instructions with -w against without, 1 MiB song: $r_warn $(check "$r_warn" "<=" 1.15)"

out_dir=$(in_dir "$conv" "$work/s64m.mml")
out_bytes=$(size "$out_dir/VOZMML-0.asm")
rm -rf "$out_dir"
mkdir -p t && cd t
# Rewriting the files of the run before, as a build loop does; then into new files, which
# leaves out what the file system spends on truncating them, for the converter's own cost.
t=($(times 7 "$conv" "$work/s64m.mml" -- "$bb/io_floor" "$work/s64m.mml" "$out_bytes"))
t_conv=${t[0]} t_floor=${t[1]}
r_floor=$(ratio "$t_conv" "$t_floor")
echo "64 MiB wall time, rewriting the outputs, median of 7: converter $t_conv s," \
  "I/O floor $t_floor s ($out_bytes bytes out): ratio $r_floor $(check "$r_floor" "<=" 3)"
t=($(times --fresh 7 "$conv" "$work/s64m.mml" -- "$bb/io_floor" "$work/s64m.mml" "$out_bytes" -- \
  "$conv" "$work/s64m.mml" -s -- "$conv" "$work/c64m.mml"))
t_new=${t[0]} t_floor_new=${t[1]} t_split=${t[2]} t_com=${t[3]}
r_floor_new=$(ratio "$t_new" "$t_floor_new")
echo "64 MiB wall time, into new files, median of 7: converter $t_new s," \
  "I/O floor $t_floor_new s: ratio $r_floor_new $(check "$r_floor_new" "<=" 3)"
# In turns with the converter, so that both meet the same load on a shared machine.
t=($(times 3 "$bb/stdio_design" "$work/s64m.mml" -- "$conv" "$work/s64m.mml"))
t_stdio=${t[0]} t_conv3=${t[1]}
r_stdio=$(ratio "$t_stdio" "$t_conv3")
echo "64 MiB stdio design, rewriting the outputs, median of 3 in turns: $t_stdio s, converter" \
  "$t_conv3 s: converter is ${r_stdio}x faster $(check "$r_stdio" ">=" 20)"

per_byte() { awk -v t="$1" -v n="$2" -v t0="$t_new" -v n0="$(size "$work/s64m.mml")" \
  'BEGIN { printf "%.2f", (t / n) / (t0 / n0) }'; }
r_split=$(per_byte "$t_split" "$(size "$work/s64m.mml")")
r_com=$(per_byte "$t_com" "$(size "$work/c64m.mml")")
echo "cost per byte against single-file mode, 64 MiB into new files: split mode $r_split" \
  "$(check "$r_split" "<=" 1.05), comment-heavy $r_com $(check "$r_com" "<=" 1.05)"
r_isplit=$(ratio "$ipb_split" "$ipb")
r_icom=$(ratio "$ipb_com" "$ipb")
echo "cost per byte against single-file mode, instructions: split mode $r_isplit" \
  "$(check "$r_isplit" "<=" 1.02), comment-heavy $r_icom $(check "$r_icom" "<=" 1.02)"

rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident/ { print $NF }'; }
rss1=$(rss "$conv" "$work/s1m.mml")
rss64=$(rss "$conv" "$work/s64m.mml")
drss=$((rss64 > rss1 ? rss64 - rss1 : rss1 - rss64))
echo "max RSS: 1 MiB input $rss1 KiB, 64 MiB input $rss64 KiB $(check "$rss64" "<=" 4096);" \
  "difference $drss KiB $(check "$drss" "<=" 512)"

# Start-up: against cat, and against the I/O floor that puts its output in place as the
# converter does (writes aside, renames): the target stands against the latter. With --sync
# against the floor that also syncs the file before the rename and the folder after.
small_out=$(size "$(in_dir "$conv" "$work/s5k.mml")/VOZMML-0.asm")
t=($(times 1000 "$conv" "$work/s5k.mml" -- cat "$work/s5k.mml" -- \
  "$bb/io_floor" "$work/s5k.mml" "$small_out" aside -- "$conv" "$work/s5k.mml" --sync -- \
  "$bb/io_floor" "$work/s5k.mml" "$small_out" synced))
t_small=${t[0]} t_cat=${t[1]} t_aside=${t[2]} t_small_sync=${t[3]} t_synced=${t[4]}
r_start=$(ratio "$t_small" "$t_cat")
r_aside=$(ratio "$t_small" "$t_aside")
r_synced=$(ratio "$t_small_sync" "$t_synced")
echo "start-up, 5 KiB song, median of 1000: converter $t_small s, cat $t_cat s (ratio $r_start)," \
  "I/O floor $t_aside s: ratio $r_aside $(check "$r_aside" "<=" 1.2)"
echo "start-up with --sync, 5 KiB song, median of 1000: converter $t_small_sync s," \
  "I/O floor with the syncs $t_synced s: ratio $r_synced $(check "$r_synced" "<=" 1.2)"

# Split mode's cost a file: 100,000 small tracks into a new folder on tmpfs, where the disk costs
# nothing, against a bare create, write and close of as many files of the same size, and against
# the same files written aside and renamed at the end, which is what putting them in place only
# once the run has succeeded costs at the least (see HACKING.md): the converter's own share
# stands against the latter. Then the time of each system call a file, in each of the two ways
# and in the cheapest way found of making a file appear whole (written unnamed and linked at
# once, which would put each in place before the run has succeeded).
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/mml2voz-bench.XXXX)
  awk 'BEGIN { for (i = 0; i < 100000; i++) print "c;" }' >"$work/t100k.mml"
  (cd "$shm" && "$conv" "$work/t100k.mml" -q -s)
  track_bytes=$(size "$shm/VOZMML-1.asm")
  t=($(cd "$shm" && times --fresh 5 "$conv" "$work/t100k.mml" -q -s -- \
    "$bb/track_floor" 100000 "$track_bytes" -- "$bb/track_floor" 100000 "$track_bytes" aside))
  r_tracks=$(ratio "${t[0]}" "${t[1]}")
  r_renamed=$(ratio "${t[2]}" "${t[1]}")
  r_own=$(ratio "${t[0]}" "${t[2]}")
  echo "split mode, 100,000 tracks on tmpfs, median of 5: converter ${t[0]} s, create-write-close" \
    "${t[1]} s: ratio $r_tracks $(check "$r_tracks" "<=" 1.5); written aside and renamed" \
    "${t[2]} s (ratio $r_renamed): the converter against it $r_own $(check "$r_own" "<=" 1.1)"
  for way in "bare:" "aside, renamed at the end:aside" "unnamed, linked at once:early"; do
    rm -rf "$shm" && mkdir "$shm"
    # shellcheck disable=SC2086
    echo "  ${way%%:*}: $(cd "$shm" && "$bb/track_floor" 100000 "$track_bytes" ${way#*:} --steps)"
  done
  rm -rf "$shm"
fi

# The language server, where it is built: one change of a 1 MiB song, read, checked and its
# diagnostics written, while the composer types.
if [ -x "$bb/lsp_change" ]; then
  line=$("$bb/lsp_change" 1024 21)
  t_lsp=$(echo "$line" | sed -n 's/.*median \([0-9.]*\) ms.*/\1/p')
  echo "language server: $line $(check "$t_lsp" "<=" 50)"
fi

# The player: a 5-minute song read by the model and rendered, sample by sample.
line=$("$bb/render_song" 5)
t_play=$(echo "$line" | awk '{ print $(NF - 5) + $(NF - 1) }')
echo "player, 5-minute song: $line $(check "$t_play" "<=" 0.25)"

echo "in memory, Google Benchmark:"
"$bb/bench_throughput" --benchmark_min_time=0.5 2>/dev/null | grep '^BM_'
