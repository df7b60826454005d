#!/usr/bin/env bash
# The LV2 editor in a host's window under a window manager (twm), on a display of its own (run it
# under xvfb-run), sized through its own SIZE menu and its corner with real pointer events.
#
#   lv2-editor-size.sh BUNDLE.lv2 URI jalv                       jalv.gtk3 (suil's X11-in-GTK3)
#   lv2-editor-size.sh BUNDLE.lv2 URI HOST                       the GTK 2 host (suil's X11-in-GTK2,
#                                                                as Ardour embeds it)
#   lv2-editor-size.sh BUNDLE.lv2 URI HOST --keep W H            that host keeping its window
#
# A host that follows: its window grows with the editor within the screen, from where the host
# put it, and shrinks with it; the host's own rows keep their height. A host that keeps its
# window: the editor stays inside it, never cut off.
set -u
bundle="$1"
uri="$2"
host_program="$3"
shift 3
keep=("$@")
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
fail() { echo "FAILED: $*"; cat "$work/host.log"; exit 1; }

mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/"
twm -f "$(dirname "$0")/twmrc" > "$work/twm.log" 2>&1 &
pids+=($!)
if [ "$host_program" = jalv ]; then
    server="kaldro-$$"
    jackd -n "$server" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    pids+=($!)
    sleep 1
    JACK_DEFAULT_SERVER="$server" HOME="$work/home" LV2_PATH="$work/lv2" jalv.gtk3 "$uri" > "$work/host.log" 2>&1 &
    class=jalv
else
    HOME="$work/home" "$host_program" "$bundle" "$uri" "${keep[@]}" > "$work/host.log" 2>&1 &
    class=kaldro-gtk2-host
fi
host=$!
pids+=($host)
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# The host's window (X Y W H) and the editor's own window in it (EX EY EW EH: the one that gives
# a base size), once both hold still.
X=0; Y=0; W=0; H=0; EX=0; EY=0; EW=0; EH=0
place() {
    local window editor id last="" now=""
    for _ in $(seq 1 150); do
        kill -0 "$host" 2>/dev/null || fail "the host exited"
        window="$(xwininfo -root -tree | grep "\"TESK KALDRO\": (\"$class" | awk '{print $1}' | head -n 1)"
        editor=""
        if [ -n "$window" ]; then
            for id in $(xwininfo -id "$window" -tree | grep -o '^ *0x[0-9a-f]*' | tr -d ' '); do
                xprop -id "$id" WM_NORMAL_HINTS 2>/dev/null | grep -q "base size" && editor="$id"
            done
        fi
        if [ -n "$editor" ]; then
            now="$(geometry "$window") $(geometry "$editor")"
            if [ "$now" = "$last" ] && [ "$(echo "$now" | awk '{print $8}')" -gt 100 ]; then
                read -r X Y W H EX EY EW EH <<< "$now"
                return 0
            fi
            last="$now"
        fi
        sleep 0.2
    done
    fail "the host's window never settled"
}

# Waits until the editor's size differs from "EW EH" given.
changed_from() {
    for _ in $(seq 1 50); do
        place
        [ "$EW $EH" != "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The SIZE menu's item N (0 is 70 %, 3 is 130 %), by the skin key at the editor's top right. A
# busy machine may open the menu late, so a pick that changed nothing is tried again, with the
# menu given longer each time.
pick_size() {
    place
    local before="$EW $EH" s kx ky pause
    s=$(awk -v w="$EW" 'BEGIN { print w / 1000 }')
    kx=$(awk -v x="$EX" -v w="$EW" -v s="$s" 'BEGIN { printf "%d", x + w - 36 * s }')
    ky=$(awk -v y="$EY" -v s="$s" 'BEGIN { printf "%d", y + 28 * s }')
    for pause in 0.8 2 5; do
        xdotool mousemove "$kx" "$ky"; sleep 0.2; xdotool click 1
        sleep "$pause"
        # The menu opens below the key, or to its left where the screen ends on the right.
        local item_y
        item_y=$(awk -v e="$ky" -v s="$s" -v n="$1" 'BEGIN { printf "%d", e + (168 + 20 * n) * s }')
        if [ $((kx + 200)) -lt "$screen_w" ]; then xdotool mousemove $((kx + 18)) "$item_y"
        else xdotool mousemove $((kx - 100)) "$item_y"; fi
        sleep 0.2; xdotool click 1
        changed_from "$before" && return 0
        xdotool key Escape
    done
}

# The editor's bottom-right corner dragged by DX DY, in steps.
drag_corner() {
    place
    local cx=$((EX + EW - 3)) cy=$((EY + EH - 3)) i
    xdotool mousemove "$cx" "$cy"; sleep 0.3; xdotool mousedown 1
    for i in 1 2 3 4 5; do xdotool mousemove $((cx + $1 * i / 5)) $((cy + $2 * i / 5)); sleep 0.2; done
    xdotool mouseup 1
    sleep 1
}

within() {    # the editor inside the host's window, and the window on the screen
    [ $((EX + EW)) -le $((X + W)) ] && [ $((EY + EH)) -le $((Y + H)) ] || fail "$1: the editor (${EW}x${EH} at $EX,$EY) runs out of the window (${W}x${H} at $X,$Y)"
    [ $((X + W)) -le "$screen_w" ] && [ $((Y + H)) -le "$screen_h" ] || fail "$1: the window runs off the screen"
}

# A host that keeps its window: the editor fits inside once the window has stayed too small for
# it for about a second.
settle() { [ ${#keep[@]} -gt 0 ] && sleep 3; place; }

settle
rows=$((H - EH)); w0=$EW
echo "opened: window ${W}x${H} at $X,$Y, editor ${EW}x${EH}"

if [ ${#keep[@]} -gt 0 ]; then
    W0=$W; H0=$H
    within "opened"
    for n in 3 0 2; do
        pick_size "$n"
        settle
        echo "item $n: window ${W}x${H}, editor ${EW}x${EH} at $EX,$EY"
        [ "$W x $H" = "$W0 x $H0" ] || fail "the host's window was to keep its size"
        within "item $n"
    done
    echo "the editor stayed inside the window the host kept"
    exit 0
fi

pick_size 3
place
echo "130 %: window ${W}x${H} at $X,$Y, editor ${EW}x${EH}, on ${screen_w}x${screen_h}"
[ "$EW" -gt "$w0" ] || fail "the editor did not grow"
[ $((H - EH)) -eq "$rows" ] || fail "the window did not follow the editor's height"
within "130 %"
pick_size 0
place
echo "70 %: window ${W}x${H}, editor ${EW}x${EH}"
[ "$EW" -eq 700 ] || fail "the editor is not 700 wide at 70 %"
[ $((H - EH)) -eq "$rows" ] || fail "the window did not shrink with the editor"
within "70 %"
drag_corner 150 150
place
echo "corner: window ${W}x${H}, editor ${EW}x${EH}"
[ "$EW" -gt 700 ] || fail "the corner did not grow the editor"
[ $((H - EH)) -eq "$rows" ] || fail "the window did not follow the corner"
within "corner"
echo "the host's window followed the editor's menu and corner, both ways"
