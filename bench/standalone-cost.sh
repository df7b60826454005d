#!/usr/bin/env bash
# What the standalone's message thread costs as a musician runs it: under twm on a display of its
# own, JACK's dummy driver playing, a beat of all eight drums playing and then stopped, each with the window shown and minimised. The figure is the thread's CPU time
# over the wall time (user and system, from /proc, as pidstat -t reads it), in % of a core.
#
#   tests/on-own-display.sh 1920x1080x24 bench/standalone-cost.sh "build/KaldroPlugin_artefacts/Release/Standalone/TESK KALDRO" [SECONDS]
set -u
app="$1"
seconds="${2:-20}"
. "$(dirname "$0")/../tests/standalone-kit.sh"

start_twm
start_jack
write_settings
start_standalone "$app"
wait_for_window
find_window
sleep 3
tick="$(getconf CLK_TCK)"

# The message thread (the app's main thread) over $seconds seconds, in % of a core.
cost() {
    local a b
    a="$(awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat")"
    sleep "$seconds"
    b="$(awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat")"
    awk -v a="$a" -v b="$b" -v t="$tick" -v s="$seconds" 'BEGIN { printf "%.2f %%\n", 100 * (b - a) / t / s }'
}
minimise() { xdotool windowminimize "$window"; sleep 2; }
restore() { xdotool windowmap "$window"; sleep 2; }

# The next preset (kick, snare and hats), steps for the other four drums, then PLAY.
read -r nx ny < <(point 397 29)
click_at "$nx" "$ny"; sleep 1
for row in 2 3 4 7; do
    for step in 3 7 11 15; do
        read -r sx sy < <(point $((308 + (step - 1) * 422 / 10)) $((562 + row * 252 / 10)))
        click_at "$sx" "$sy"
    done
done
read -r px py < <(point 168 550)
click_at "$px" "$py"; sleep 1
xdotool mousemove 5 5; sleep 2
echo "playing, shown:     $(cost)"
minimise
echo "playing, minimised: $(cost)"
restore
click_at "$px" "$py"; sleep 1
xdotool mousemove 5 5; sleep 2
echo "stopped, shown:     $(cost)"
minimise
echo "stopped, minimised: $(cost)"
