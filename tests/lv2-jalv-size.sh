#!/usr/bin/env bash
# The LV2 editor in jalv (GTK, through suil) under a window manager (twm), on a display of its own
# (run it under xvfb-run), sized through its own SIZE menu with real pointer events: the host's
# window grows with the editor within the screen, from where the host put it, and shrinks with it.
#
# Usage: lv2-jalv-size.sh BUNDLE.lv2 URI
set -u
bundle="$1"
uri="$2"
work="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAILED: $*"; cat "$work/jalv.log"; exit 1; }

mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/"
twm -f "$(dirname "$0")/twmrc" > "$work/twm.log" 2>&1 &
pids+=($!)
server="kaldro-$$"
jackd -n "$server" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
pids+=($!)
sleep 1
JACK_DEFAULT_SERVER="$server" HOME="$work/home" LV2_PATH="$work/lv2" jalv.gtk3 "$uri" > "$work/jalv.log" 2>&1 &
jalv=$!
pids+=($jalv)
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

# jalv's window "ID X Y W H" once it shows the editor and holds still.
host=""
place() {
    local last="" now=""
    for _ in $(seq 1 150); do
        kill -0 "$jalv" 2>/dev/null || fail "jalv exited"
        host="$(xwininfo -root -tree | grep '"TESK KALDRO": ("jalv' | awk '{print $1}' | head -n 1)"
        if [ -n "$host" ]; then
            now="$(xwininfo -id "$host" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                          /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')"
            [ "$now" = "$last" ] && [ "${now##* }" -gt 100 ] && { echo "$now"; return 0; }
            last="$now"
        fi
        sleep 0.2
    done
    fail "jalv's window never settled"
}

# The SIZE menu's item N (0 is 70 %, 3 is 130 %), by the skin key at the editor's top right; the
# editor fills the window below jalv's menu bar, 1000 x 864 at 100 %.
pick_size() {
    read -r x y w h < <(place)
    local s ex ey
    s=$(awk -v w="$w" 'BEGIN { print w / 1000 }')
    ey=$(awk -v y="$y" -v h="$h" -v w="$w" 'BEGIN { printf "%d", y + h - w * 864 / 1000 }')
    ex=$(awk -v x="$x" -v w="$w" -v s="$s" 'BEGIN { printf "%d", x + w - 36 * s }')
    ey=$(awk -v e="$ey" -v s="$s" 'BEGIN { printf "%d", e + 28 * s }')
    xdotool mousemove "$ex" "$ey"; sleep 0.2; xdotool click 1
    sleep 0.8
    xdotool mousemove $((ex + 18)) "$(awk -v e="$ey" -v s="$s" -v n="$1" 'BEGIN { printf "%d", e + (168 + 20 * n) * s }')"
    sleep 0.2; xdotool click 1
    sleep 1
}

read -r x0 y0 w0 h0 < <(place)
echo "opened: ${w0}x${h0} at $x0,$y0"
pick_size 3
read -r x1 y1 w1 h1 < <(place)
echo "130 %: ${w1}x${h1} at $x1,$y1 on ${screen_w}x${screen_h}"
[ "$w1" -gt "$w0" ] || fail "the window did not grow"
[ $((y1 + h1)) -le "$screen_h" ] && [ $((x1 + w1)) -le "$screen_w" ] || fail "the window runs off the screen"
pick_size 0
read -r x2 y2 w2 h2 < <(place)
echo "70 %: ${w2}x${h2} at $x2,$y2"
[ "$w2" -eq 700 ] || fail "the window did not shrink with the editor (700 wide)"
echo "jalv's window followed the editor both ways"
