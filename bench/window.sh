#!/bin/bash
# The game's window under Xvfb at 540 x 960: when its first frame shows on the
# screen (bench/first_frame.py watches Xvfb's framebuffer) and the whole
# process of that run, which stops after its first frame (`--frames 1`); when
# the level select shows (the screen a 60-frame run settles on); and
# the CPU it takes on the play screen of level 1 at rest and while a finger
# drags, from /proc/PID/stat (3 s each). Needs Xvfb, xdotool and python3.
#   bench/window.sh [PROGRAM]   (default build-bench/ballpit)
set -eu
program=${1:-build-bench/ballpit}
for tool in Xvfb xdotool python3; do command -v $tool >/dev/null || { echo "window.sh: $tool is not installed" >&2; exit 1; }; done
data=$(mktemp -d)
exec 3< <(Xvfb -displayfd 1 -screen 0 720x1280x24 -nolisten tcp -br -fbdir "$data" 2>/dev/null)
xvfb=$!
read -r display <&3
export DISPLAY=:$display
trap 'rm -rf "$data"; kill $xvfb 2>/dev/null || true' EXIT
ticks=$(getconf CLK_TCK)

# The fastest of five fresh starts.
best_shown= best_whole=
for _ in 1 2 3 4 5; do
  rm -rf "$data/first"
  read -r shown whole _ < <(python3 "$(dirname "$0")/first_frame.py" "$data/Xvfb_screen0" \
    "$program" --frames 1 --screen 540x960 --data-dir "$data/first")
  [ -z "$best_shown" ] || [ "$shown" -lt "$best_shown" ] && best_shown=$shown
  [ -z "$best_whole" ] || [ "$whole" -lt "$best_whole" ] && best_whole=$whole
done
echo "first frame on the screen (fastest of 5): $best_shown ms; whole process: $best_whole ms"

# The level select: the screen a run of 60 frames (1 s) settles on.
best_select=
for _ in 1 2 3 4 5; do
  rm -rf "$data/select"
  read -r _ _ select < <(python3 "$(dirname "$0")/first_frame.py" "$data/Xvfb_screen0" \
    "$program" --frames 60 --screen 540x960 --data-dir "$data/select")
  [ -z "$best_select" ] || [ "$select" -lt "$best_select" ] && best_select=$select
done
echo "level select on the screen (fastest of 5): $best_select ms (target: 150 ms at most)"

"$program" --screen 540x960 --data-dir "$data/play" >/dev/null 2>&1 &
pid=$!
cpu() { awk '{print $14 + $15}' /proc/$pid/stat; }
window=$(xdotool search --sync --name Ballpit | head -1)
sleep 2.5
# Level 1's button, then Go on its pop-up (window pixels, from the top left).
xdotool mousemove --window "$window" 120 320 click 1
sleep 0.8
xdotool mousemove --window "$window" 270 660 click 1
sleep 2.5
t0=$(cpu); s0=$(date +%s%N); sleep 3; t1=$(cpu); s1=$(date +%s%N)
echo "play screen at rest: $(( (t1 - t0) * 100000000000 / ticks / (s1 - s0) )) % of a core"
xdotool mousemove --window "$window" 270 500 mousedown 1
t0=$(cpu); s0=$(date +%s%N)
for i in $(seq 1 60); do xdotool mousemove --window "$window" $((200 + (i % 20) * 7)) 500; sleep 0.04; done
t1=$(cpu); s1=$(date +%s%N)
xdotool mouseup 1
echo "play screen while dragging: $(( (t1 - t0) * 100000000000 / ticks / (s1 - s0) )) % of a core"
kill $pid
wait $pid 2>/dev/null || true
