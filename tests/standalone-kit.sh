# Sourced by the standalone checks: the app runs under a throw-away HOME, so the user's settings
# and Music folder are never touched, and is stopped when the check ends.
home="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT

# start_standalone APP: starts it in the background, its output in $home/out.log.
start_standalone() {
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "$1" > "$home/out.log" 2>&1 &
    pid=$!
}

# own_windows [-tree|-children]: xwininfo's lines for the windows named TESK KALDRO of this app
# alone: other checks may have theirs open on the same display.
own_windows() {
    xwininfo -root "${1:--children}" 2>/dev/null | grep '"TESK KALDRO"' | while read -r id rest; do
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
