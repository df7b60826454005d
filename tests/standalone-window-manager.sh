#!/usr/bin/env bash
# The standalone under a reparenting window manager (twm: a title bar and a border around the
# window), driven by real pointer events, on a display of its own (run it under on-own-display.sh):
#  - the window stays where it is through menus opened and closed, idle seconds and the pointer
#    coming back in (it used to move down by the title bar's height each time);
#  - the largest size the SIZE menu offers keeps the frame, title bar included, on the screen;
#  - it opens again where it was closed.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

open_framed "$app"
# The first start fits the screen with the frame the window manager put around it afterwards:
# waited for (twenty seconds at most) rather than a set time.
wait_on_screen 20
read -r x0 y0 _ _ < <(place_of "$window")
echo "opened at $x0,$y0, frame $left,$top to $right,$bottom"
on_screen || fail "the window opened running off the screen"

# Menus opened and closed (a click outside, Escape), then idle seconds, then the pointer back in.
for round in 1 2 3; do
    read -r kx ky < <(point 486 28)
    click_at "$kx" "$ky"
    sleep 0.5
    if [ "$round" = 2 ]; then xdotool key Escape; else click_at 2 $((screen_h - 2)); fi
    sleep 3.5     # JUCE makes the window's image anew after three idle seconds
    xdotool mousemove $((x0 + 300)) $((y0 + 300))
    sleep 0.5
    read -r x y _ _ < <(place_of "$window")
    echo "round $round: at $x,$y"
    [ "$x" = "$x0" ] && [ "$y" = "$y0" ] || fail "the window moved from $x0,$y0 to $x,$y"
done

# Grown by its bottom-right corner far past the screen's edge: it grows where it stands and stops
# at the edge (it used to grow as far as the whole screen allows and jump up to make room).
drag_corner() {    # by dx dy, in steps
    local cx cy i
    read -r x y w h < <(place_of "$window")
    cx=$((x + w - 3)); cy=$((y + h - 3))
    xdotool mousemove "$cx" "$cy"; sleep 0.3; xdotool mousedown 1
    for i in 1 2 3 4 5; do xdotool mousemove $((cx + $1 * i / 5)) $((cy + $2 * i / 5)); sleep 0.2; done
    xdotool mouseup 1
}
drag_corner -400 -400       # first down to its smallest, and away from the top
read -r x _ _ _ < <(place_of "$window")
read -r _ top _ bottom < <(frame_edges)
xdotool windowmove "$window" "$x" $((screen_h - (bottom - top) - 60))
read -r x y w h < <(place_of "$window")
drag_corner 400 400
read -r x2 y2 w2 h2 < <(place_of "$window")
read -r left top right bottom < <(frame_edges)
echo "grown by the corner from ${w}x${h} to ${w2}x${h2}, at $x2,$y2, frame bottom $bottom of $screen_h"
[ "$x2,$y2" = "$x,$y" ] || fail "growing by the corner moved the window from $x,$y to $x2,$y2"
[ "$h2" -gt "$h" ] || fail "the corner did not grow the window"
[ "$bottom" -le "$screen_h" ] && [ "$right" -le "$screen_w" ] || fail "the corner grew the frame off the screen"

# SIZE, 175 %: the largest that fits, frame and title bar included, and no smaller.
# The menu's last item is found by its place below the key, at the menu's scale. A busy machine
# may open the menu late: a pick that changed nothing is tried again, the menu given longer.
read -r sx sy < <(point 964 28)
read -r _ _ w0 h0 < <(place_of "$window")
item_y=$(awk -v w="$w0" -v y="$sy" 'BEGIN { printf "%d", y + 288 * (w - 8) / 1000 }')
for pause in 0.8 2 5; do
    click_at "$sx" "$sy"
    sleep "$pause"
    click_at $((sx + 16)) "$item_y"
    for _ in $(seq 1 50); do
        read -r x y w h < <(place_of "$window")
        [ "$w x $h" != "$w0 x $h0" ] && break 2
        sleep 0.1
    done
    xdotool key Escape
done
# The new size and the move that keeps the frame on the screen reach the window manager one after
# the other: a busy machine may show the size first, so the frame is given ten seconds to settle.
wait_on_screen 10
read -r x y w h < <(place_of "$window")
echo "after 175 %: ${w}x${h} at $x,$y, frame $left,$top to $right,$bottom on ${screen_w}x${screen_h}"
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$screen_w" ] && [ "$bottom" -le "$screen_h" ] \
    || fail "the frame runs off the screen"
[ $((screen_h - (bottom - top))) -le 10 ] || fail "the window is smaller than the screen has room for"

# A closed dialog's area is painted again at once: the save dialog, then the question whether to
# replace what it saved the first time (their pictures used to stay until the pointer next moved).
# The part of the step grid both dialogs cover is compared: it holds still while nothing plays.
region() {
    read -r x y w _ < <(place_of "$window")
    awk -v x="$x" -v y="$y" -v w="$w" 'BEGIN { s = (w - 8) / 1000
        printf "%dx%d+%d+%d\n", 460 * s, 140 * s, x + 4 + 380 * s, y + 30 + 560 * s }'
}
# A picture of that part, and how many of its pixels differ from another's by more than a
# rounding: a repaint of part of the window may round a few edges apart.
picture() { import -window root -crop "$(region)" +repage "$1" 2>/dev/null; }
differing() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true; }
# Waits for the dialog named so, and gives it the keys.
dialog() {
    local id=""
    for _ in $(seq 1 100); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || fail "no window named $1"
    xdotool windowfocus --sync "$id"
}
# The pointer waits outside the window, where no hover or tip of the editor's changes a picture.
read -r px py < <(point 440 28)
away() { xdotool mousemove $((screen_w - 2)) $((screen_h - 2)); }
away
sleep 0.5
picture "$home/before.png"
for save in first again; do
    click_at "$px" "$py"
    away
    dialog "Save this kit"
    xdotool key Return
    if [ "$save" = again ]; then
        dialog "REPLACE"
        xdotool key Return
    fi
    apart=""
    for _ in $(seq 1 50); do
        picture "$home/now.png"
        apart="$(differing "$home/before.png" "$home/now.png")"
        [ "$apart" = 0 ] && break
        sleep 0.1
    done
    [ "$apart" = 0 ] || fail "what the dialogs covered ($save save) is not painted again ($apart pixels differ)"
    echo "$save save: the editor painted again where the dialogs were"
done

# Closed with its own close button and opened again: the same place.
read -r x1 y1 _ _ < <(place_of "$window")
close_window
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the close button did not quit"
start_standalone "$app"
wait_for_window
find_window
read -r x2 y2 _ _ < <(place_of "$window")
echo "closed at $x1,$y1, opened again at $x2,$y2"
[ "$x2" = "$x1" ] && [ "$y2" = "$y1" ] || fail "it opened at $x2,$y2, not where it was closed ($x1,$y1)"
echo "the window stayed put under a window manager"
