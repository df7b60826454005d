# Sourced by the standalone checks: the app runs under a throw-away HOME, so the user's settings
# and Music folder are never touched, and is stopped when the check ends.
home="$(mktemp -d)"
pid=""
wm=""
jack=""
# The app goes first, so that it closes its JACK client while the server still runs; then the
# server, which leaves no shared memory behind when it is let go.
cleanup() {
    local p _
    for p in "$pid" "$wm" "$jack"; do
        [ -n "$p" ] || continue
        kill "$p" 2>/dev/null || continue
        for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
    done
    wait 2>/dev/null; rm -rf "$home"
}
trap cleanup EXIT

# start_jack: a JACK server of the check's own (dummy driver, no sound card), named for it alone;
# the standalone started after it plays through it. JACK takes only a few servers at once on a
# machine: one that does not come up is tried again a while later.
start_jack() {
    local attempt
    for attempt in 1 2 3 4 5; do
        export JACK_DEFAULT_SERVER="kaldro-$$-$RANDOM"
        jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$home/jackd.log" 2>&1 &
        jack=$!
        jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 30 > /dev/null 2>&1 && return 0
        kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null; jack=""
        sleep $((attempt * 3))
    done
    cat "$home/jackd.log"; fail "the JACK server did not start"
}

# start_standalone APP: starts it in the background, its output in $home/out.log.
start_standalone() {
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "$1" > "$home/out.log" 2>&1 &
    pid=$!
}

# own_windows [-tree|-children]: xwininfo's lines for the windows named TESK KALDRO of this app
# alone: other checks may have theirs open on the same display, and its dialogs carry the name
# in their class.
own_windows() {
    xwininfo -root "${1:--children}" 2>/dev/null | grep -F '"TESK KALDRO": (' | while read -r id rest; do
        if xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$"; then
            echo "$id $rest"
        fi
    done
}

# wait_for_window: waits (however slow the machine) for its window named TESK KALDRO; ends the
# check with a failure when the app exits first or no window comes.
wait_for_window() {
    for _ in $(seq 1 600); do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "standalone exited before its window opened:"
            cat "$home/out.log"
            exit 1
        fi
        if [ -n "$(own_windows -tree)" ]; then
            return 0
        fi
        sleep 0.2
    done
    echo "no window named TESK KALDRO appeared"
    cat "$home/out.log"
    exit 1
}

fail() { echo "FAILED: $*"; cat "$home/out.log"; exit 1; }

# start_twm: a reparenting window manager (a title bar and a border around each window), its
# process in $wm; ends the check when it does not come up.
start_twm() {
    twm -f "$(dirname "${BASH_SOURCE[0]}")/twmrc" > "$home/twm.log" 2>&1 &
    wm=$!
    local _
    for _ in $(seq 1 300); do
        xwininfo -root -tree | grep -q "TWM Icon Manager" && return 0
        sleep 0.1
    done
    echo "FAILED: twm did not start"; cat "$home/twm.log"; exit 1
}

# The app's window once the window manager has framed it and it holds still, in $window.
window=""
find_window() {
    window=""
    local id _
    for _ in $(seq 1 600); do
        # Any of its windows of that name (JUCE may have more than one) that the window manager
        # has put in a frame.
        for id in $(own_windows -tree | awk '{print $1}'); do
            if xwininfo -id "$id" -children 2>/dev/null | grep "Parent window id:" | grep -vq "the root window"; then
                window="$id"
                return 0
            fi
        done
        sleep 0.1
    done
    fail "the window manager never framed the window"
}

# open_framed APP: the usual session: twm, JACK's dummy driver, fresh settings, and APP started,
# its window open and framed (in $window).
open_framed() {
    start_twm
    start_jack
    write_settings
    start_standalone "$1"
    wait_for_window
    find_window
}

# "X Y W H" of a window on the screen, inside its border; waits until it holds still.
place_of() {
    local last="" now="" _
    for _ in $(seq 1 100); do
        now="$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')"
        [ "$now" = "$last" ] && break
        last="$now"
        sleep 0.2
    done
    echo "$now"
}

# A point of the editor given in its 1000 x 864 design, on the screen: the window adds a
# 4-pixel border and a 26-pixel title bar of its own around the editor.
point() {
    read -r x y w h < <(place_of "$window")
    awk -v x="$x" -v y="$y" -v w="$w" -v dx="$1" -v dy="$2" \
        'BEGIN { s = (w - 8) / 1000; printf "%d %d\n", x + 4 + dx * s, y + 30 + dy * s }'
}
click_at() { xdotool mousemove "$1" "$2"; sleep 0.2; xdotool click 1; }

# The window's own close button, at the right of its title bar.
close_window() {
    local x y w
    read -r x y w _ < <(place_of "$window")
    xdotool mousemove $((x + w - 14)) $((y + 13)); sleep 0.2; xdotool click 1
}

# write_settings [VALUE LINE...]: the editor's settings of a start past the first (the boxes page
# seen), with the values given before that one.
write_settings() {
    local line
    mkdir -p "$home/.config/Pavikor"
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
        for line in "$@"; do printf '  %s\n' "$line"; done
        printf '  <VALUE name="boxesSeen" val="1"/>\n</PROPERTIES>\n'
    } > "$home/.config/Pavikor/TESK KALDRO.settings"
}

# The screen's size, in $screen_w and $screen_h.
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

# The frame's outer edges "LEFT TOP RIGHT BOTTOM" around $window, its border included (xwininfo's
# upper-left is the border's).
frame_edges() {
    local frame
    frame="$(xwininfo -id "$window" -children | awk '/Parent window id:/ {print $4}')"
    xwininfo -id "$frame" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} /Border width:/ {b=$3}
        END {print x, y, x + w + 2 * b, y + h + 2 * b}'
}
on_screen() { [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$screen_w" ] && [ "$bottom" -le "$screen_h" ]; }

# wait_on_screen SECONDS: the frame's edges in $left $top $right $bottom once it is on the screen,
# or as they are after that long (the editor fits a frame on its ticks, which a busy machine runs
# late).
wait_on_screen() {
    local _
    for _ in $(seq 1 $(($1 * 5))); do
        read -r left top right bottom < <(frame_edges)
        on_screen && return 0
        sleep 0.2
    done
    read -r left top right bottom < <(frame_edges)
}
