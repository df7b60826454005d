# Sourced by the checks of the editor in a host's window: where the host's window and the editor's
# own window stand, and the editor sized by real pointer events through its SIZE menu and its
# corner. The caller sets window_pattern (a grep pattern for the host's window in xwininfo's
# tree), host (the host's process), screen_w and screen_h, and defines fail.

geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# The host's window (X Y W H) and the editor's own window in it (EX EY EW EH: the one that gives
# a base size), once both hold still.
X=0; Y=0; W=0; H=0; EX=0; EY=0; EW=0; EH=0
placed_window=""; placed_editor=""
place() {
    local window editor id last="" now=""
    for _ in $(seq 1 150); do
        kill -0 "$host" 2>/dev/null || fail "the host exited"
        window="$(xwininfo -root -tree | grep -- "$window_pattern" | awk '{print $1}' | head -n 1)"
        editor=""
        # The editor found last time, while it is still there (a host's window may hold many).
        if [ -n "$window" ] && [ "$window" = "$placed_window" ] && xwininfo -id "$placed_editor" > /dev/null 2>&1; then
            editor="$placed_editor"
        elif [ -n "$window" ]; then
            for id in $(xwininfo -id "$window" -tree | grep -o '^ *0x[0-9a-f]*' | tr -d ' '); do
                xprop -id "$id" WM_NORMAL_HINTS 2>/dev/null | grep -q "base size" && editor="$id"
            done
        fi
        placed_window="$window"; placed_editor="$editor"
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

# The SIZE menu's rows, top to bottom, as the editor lists them.
size_rows=(70 85 100 115 130 150 175)

# The SIZE menu's row labelled $1 (a percentage, "130"), by the skin key at the editor's top
# right. A busy machine may open the menu late, so a pick that changed nothing is tried again,
# with the menu given longer each time.
pick_size() {
    local n=-1 i
    for i in "${!size_rows[@]}"; do [ "${size_rows[i]}" = "$1" ] && n=$i; done
    [ "$n" -ge 0 ] || fail "the SIZE menu has no row \"$1 %\""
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
        item_y=$(awk -v e="$ky" -v s="$s" -v n="$n" 'BEGIN { printf "%d", e + (168 + 20 * n) * s }')
        if [ $((kx + 200)) -lt "$screen_w" ]; then xdotool mousemove $((kx + 18)) "$item_y"
        else xdotool mousemove $((kx - 100)) "$item_y"; fi
        sleep 0.2; xdotool click 1
        # Picked where it already is: nothing is to change.
        [ "$EW" -eq $((size_rows[n] * 10)) ] && { sleep 1; return 0; }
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


# After a pick or a drag ($1 names it): the host's window follows the editor (the host's own rows
# keep their height, $rows) and holds it whole on the screen; $2, when given, is what the editor's
# width w must meet (an awk condition: "w == 700").
followed() {
    place
    echo "$1: window ${W}x${H} at $X,$Y, editor ${EW}x${EH}, on ${screen_w}x${screen_h}"
    [ -z "${2:-}" ] || awk -v w="$EW" "BEGIN { exit !($2) }" || fail "$1: the editor is $EW wide, not $2"
    [ $((H - EH)) -eq "$rows" ] || fail "$1: the host's window did not follow the editor"
    within "$1"
}
