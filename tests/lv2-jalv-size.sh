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
# A process that ignores the first signal (jackd, jalv while it shuts its client down) gets the
# last one after five seconds, so the test never hangs on its way out.
cleanup() {
    local p alive
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for _ in $(seq 1 50); do
        alive=0
        for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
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

# jalv's window once it shows the editor and holds still: sets X Y W H.
X=0; Y=0; W=0; H=0
place() {
    local host last="" now=""
    for _ in $(seq 1 150); do
        kill -0 "$jalv" 2>/dev/null || fail "jalv exited"
        host="$(xwininfo -root -tree | grep '"TESK KALDRO": ("jalv' | awk '{print $1}' | head -n 1)"
        if [ -n "$host" ]; then
            now="$(xwininfo -id "$host" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                          /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')"
            if [ "$now" = "$last" ] && [ "${now##* }" -gt 100 ]; then
                read -r X Y W H <<< "$now"
                return 0
            fi
            last="$now"
        fi
        sleep 0.2
    done
    fail "jalv's window never settled"
}

# The SIZE menu's item N (0 is 70 %, 3 is 130 %), by the skin key at the editor's top right; the
# editor fills the window below jalv's menu bar, 1000 x 864 at 100 %. Waits until the window's
# size changes; a busy machine may open the menu late, so a pick that changed nothing is tried
# again, with the menu given longer each time.
pick_size() {
    place
    local x=$X y=$Y w=$W h=$H before="$W x $H" s ex ey pause
    s=$(awk -v w="$w" 'BEGIN { print w / 1000 }')
    ey=$(awk -v y="$y" -v h="$h" -v w="$w" 'BEGIN { printf "%d", y + h - w * 864 / 1000 }')
    ex=$(awk -v x="$x" -v w="$w" -v s="$s" 'BEGIN { printf "%d", x + w - 36 * s }')
    ey=$(awk -v e="$ey" -v s="$s" 'BEGIN { printf "%d", e + 28 * s }')
    for pause in 0.8 2 5; do
        xdotool mousemove "$ex" "$ey"; sleep 0.2; xdotool click 1
        sleep "$pause"
        xdotool mousemove $((ex + 18)) "$(awk -v e="$ey" -v s="$s" -v n="$1" 'BEGIN { printf "%d", e + (168 + 20 * n) * s }')"
        sleep 0.2; xdotool click 1
        for _ in $(seq 1 50); do
            place
            [ "$W x $H" != "$before" ] && return 0
            sleep 0.1
        done
        xdotool key Escape
    done
}

place
w0=$W
echo "opened: ${W}x${H} at $X,$Y"
pick_size 3
place
echo "130 %: ${W}x${H} at $X,$Y on ${screen_w}x${screen_h}"
[ "$W" -gt "$w0" ] || fail "the window did not grow"
[ $((Y + H)) -le "$screen_h" ] && [ $((X + W)) -le "$screen_w" ] || fail "the window runs off the screen"
pick_size 0
place
echo "70 %: ${W}x${H} at $X,$Y"
[ "$W" -eq 700 ] || fail "the window did not shrink with the editor (700 wide)"
echo "jalv's window followed the editor both ways"
