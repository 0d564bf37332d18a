#!/bin/sh
# The level row in instructions, which other work on the machine cannot
# change: callgrind over a fixed number of frames of play (8,000 unless FRAMES
# says otherwise), collecting only inside the game's frames of play and the
# floor's counted replay steps. Prints both sums, their ratio, and the game's
# own b2World::Step against the replay's.
#   bench/count_level_frame.sh [BENCH_BINARY [OUT_FILE]]
# OUT_FILE keeps callgrind's profile (callgrind_annotate reads it) for a look
# at where the instructions outside the step go.
set -eu
bench=${1:-build-bench/ballpit_bench}
frames=${FRAMES:-8000}
[ -x "$bench" ] || { echo "count_level_frame.sh: no benchmark program at $bench (make bench builds it)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "count_level_frame.sh: valgrind is not installed" >&2; exit 2; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ballpit-count.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
out=${2:-$tmp/callgrind.out}

BALLPIT_LEVEL_FRAMES=$frames valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
  --toggle-collect='bench::*PlayedFrame*' --toggle-collect='bench::CountedStep*' \
  "$bench" --benchmark_filter='^BM_LevelFrame/' >"$tmp/bench.txt" 2>"$tmp/valgrind.txt" ||
  { cat "$tmp/valgrind.txt" "$tmp/bench.txt" >&2; exit 1; }

# Inclusive counts by function, and by caller of b2World::Step (the game's
# fixed step or the replay's counted step).
callgrind_annotate --auto=no --inclusive=yes --threshold=100 "$out" >"$tmp/inclusive.txt"
callgrind_annotate --auto=no --inclusive=yes --tree=caller --threshold=100 "$out" >"$tmp/callers.txt"
awk -v frames="$frames" -v inclusive="$tmp/inclusive.txt" '
  function count(s) { gsub(",", "", s); return s + 0 }
  FILENAME == inclusive && /PlayedFrame\(/ && !game { game = count($1) }
  FILENAME == inclusive && /CountedStep\(/ && !replay { replay = count($1) }
  # In the callers tree, the lines above a function name are its callers.
  FILENAME != inclusive && /\* .*b2World::Step\(/ { for (i = 0; i < n; ++i) if (caller[i] ~ /Physics2D/) own += count(caller[i]); n = 0; next }
  FILENAME != inclusive && /^ *[0-9,]+ \([ 0-9.]+%\) +< / { caller[n++] = $0; next }
  FILENAME != inclusive { n = 0 }
  END {
    if (!game || !replay) { print "count_level_frame.sh: no counts found" > "/dev/stderr"; exit 1 }
    printf "frames of play          %d\n", frames
    printf "game frames             %.0f instructions, %.0f a frame\n", game, game / frames
    printf "replay steps            %.0f instructions, %.0f a frame\n", replay, replay / frames
    printf "ratio                   %.4f\n", game / replay
    if (own) {
      printf "game own b2World::Step  %.0f (%.4f of the replay)\n", own, own / replay
      printf "outside the step        %.0f a frame\n", (game - own) / frames
    }
  }' "$tmp/inclusive.txt" "$tmp/callers.txt"
grep -E 'BM_LevelFrame' "$tmp/bench.txt" | sed 's/\x1b\[[0-9;]*m//g'
