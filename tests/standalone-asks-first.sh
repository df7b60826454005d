#!/usr/bin/env bash
# The Options menu's two items that would throw the session away ask first: "Reset to default
# state" and "Load a saved state..." each show their question, CANCEL keeps everything as it was,
# and only the question's own key goes on. Real pointer and keys under a window manager, JACK's
# dummy driver playing. Run it under on-own-display.sh.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

open_framed "$app"
sleep 1

# The colour of the screen at a point of the editor's design, the pointer out of the way.
colour_at() {
    local cx cy
    read -r cx cy < <(point "$1" "$2")
    xdotool mousemove 5 5; sleep 0.3
    import -window root -crop "1x1+$cx+$cy" txt:- | tail -1 | awk '{print $3}'
}

# The window named $1 of this app, once there (or nothing after a few seconds).
wait_named() {
    local _ id
    for _ in $(seq 1 50); do
        id="$(xwininfo -root -tree | grep -F "\"$1\":" | awk '{print $1}' | head -1)"
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
}

# Options, then the menu's item $1 counted from the bottom (1: Reset, 2: Load) by the keys.
pick_option() {
    local x y
    read -r x y _ < <(place_of "$window")
    click_at $((x + 38)) $((y + 15))
    sleep 0.5
    local i
    for i in $(seq 1 "$1"); do xdotool key Up; sleep 0.1; done
    xdotool key Return
}

# Answers the question in window $1 with key $2 (Escape: CANCEL, Return: go on), the pointer on it.
answer() {
    read -r qx qy qw qh < <(place_of "$1")
    xdotool mousemove $((qx + qw / 2)) $((qy + qh / 3)); sleep 0.3
    xdotool key "$2"
}

# The session: a step of the grid the INIT beat leaves empty (CLAP, step 1).
empty="$(colour_at 308 613)"
read -r cx cy < <(point 308 613)
click_at "$cx" "$cy"
sleep 0.5
set_colour="$(colour_at 308 613)"
[ "$set_colour" != "$empty" ] || fail "the click did not set the step"

pick_option 1
question="$(wait_named "RESET TO THE DEFAULT STATE?")"
[ -n "$question" ] || fail "Reset to default state asked nothing"
[ "$(colour_at 308 613)" = "$set_colour" ] || fail "Reset to default state reset before the answer"
answer "$question" Escape
sleep 1
[ -z "$(xwininfo -root -tree | grep -F '"RESET TO THE DEFAULT STATE?":')" ] || fail "CANCEL left the question open"
[ "$(colour_at 308 613)" = "$set_colour" ] || fail "CANCEL reset the session"
echo "Reset to default state: asked, and CANCEL kept the session"

pick_option 2
question="$(wait_named "LOAD A SAVED STATE?")"
[ -n "$question" ] || fail "Load a saved state asked nothing"
answer "$question" Escape
sleep 1
[ -z "$(xwininfo -root -tree | grep -F '"Load a saved state":')" ] || fail "CANCEL opened the file chooser"
[ "$(colour_at 308 613)" = "$set_colour" ] || fail "CANCEL of the load changed the session"
pick_option 2
question="$(wait_named "LOAD A SAVED STATE?")"
answer "$question" Return
[ -n "$(wait_named "Load a saved state")" ] || fail "going on did not open the file chooser"
echo "Load a saved state: asked; CANCEL kept the session, going on opened the chooser"
xdotool key Escape
sleep 1

pick_option 1
question="$(wait_named "RESET TO THE DEFAULT STATE?")"
answer "$question" Return
sleep 2
find_window
[ "$(colour_at 308 613)" = "$empty" ] || fail "RESET kept the session"
echo "RESET after the question: the default state"
