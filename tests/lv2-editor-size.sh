#!/usr/bin/env bash
# The LV2 editor in a host's window under a window manager (twm), on a display of its own (run it
# under on-own-display.sh), sized through its own SIZE menu and its corner with real pointer events.
#
#   lv2-editor-size.sh BUNDLE.lv2 URI jalv                       jalv.gtk3 (suil's X11-in-GTK3)
#   lv2-editor-size.sh BUNDLE.lv2 URI HOST                       the GTK 2 host (suil's X11-in-GTK2,
#                                                                as Ardour embeds it)
#   lv2-editor-size.sh BUNDLE.lv2 URI HOST --keep W H            that host keeping its window
#
# A host that follows: its window grows with the editor within the screen, from where the host
# put it, and shrinks with it, at 130, 70 and 100 % and by the corner; the host's own rows keep
# their height. A host that keeps its window: the editor stays inside it, never cut off.
set -u
bundle="$1"
uri="$2"
host_program="$3"
shift 3
keep=("$@")
work="$(mktemp -d)"
pids=()
# Stopped last started first: the host closes its JACK client while its server still runs, then
# the server goes, and neither leaves its shared memory behind (left, it fills JACK's table of
# servers on a machine that runs the checks often). A process that ignores the first signal gets
# the last one after five seconds, so the test never hangs on its way out.
cleanup() {
    local i p
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        p="${pids[i]}"
        kill "$p" 2>/dev/null || continue
        for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
    done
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
    # jalv quits when it finds no server: it starts once the server answers (a busy machine's
    # takes its time).
    jack_wait -s "$server" -w -t 30 > /dev/null 2>&1 || { cat "$work/jackd.log"; fail "the JACK server did not start"; }
    JACK_DEFAULT_SERVER="$server" HOME="$work/home" LV2_PATH="$work/lv2" jalv.gtk3 "$uri" > "$work/host.log" 2>&1 &
    window_pattern='"TESK KALDRO": ("jalv'
else
    HOME="$work/home" "$host_program" "$bundle" "$uri" "${keep[@]}" > "$work/host.log" 2>&1 &
    window_pattern='"TESK KALDRO": ("kaldro-gtk2-host'
fi
host=$!
pids+=($host)
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

source "$(dirname "$0")/editor-size-kit.sh"

# A host that keeps its window: the editor fits inside once the window has stayed too small for
# it for about a second; waited for (however slow the machine) until it is inside, or 30 s.
settle() {
    place
    [ ${#keep[@]} -gt 0 ] || return 0
    for _ in $(seq 1 150); do
        [ $((EX + EW)) -le $((X + W)) ] && [ $((EY + EH)) -le $((Y + H)) ] && return 0
        sleep 0.2
        place
    done
}

settle
rows=$((H - EH)); w0=$EW
echo "opened: window ${W}x${H} at $X,$Y, editor ${EW}x${EH}"

if [ ${#keep[@]} -gt 0 ]; then
    W0=$W; H0=$H
    within "opened"
    for n in 130 70 100; do
        pick_size "$n"
        settle
        echo "$n %: window ${W}x${H}, editor ${EW}x${EH} at $EX,$EY"
        [ "$W x $H" = "$W0 x $H0" ] || fail "the host's window was to keep its size"
        within "$n %"
    done
    echo "the editor stayed inside the window the host kept"
    exit 0
fi

pick_size 130
followed "130 %" "w > $w0"
pick_size 70
followed "70 %" "w == 700"
pick_size 100
followed "100 %" "w == 1000"
drag_corner -150 -150
followed "corner" "w < 1000"
echo "the host's window followed the editor's menu and corner, both ways"
