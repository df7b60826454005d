#!/usr/bin/env bash
# The standalone's first start on a display whose window manager comes late (a busy machine's, or
# one started after the app): once the frame is put around the window, the window fits the screen
# with it, title bar included (it used to stay where it was, its frame running off the screen, when
# the frame came more than a few seconds after the window). Run it under xvfb-run.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

mkdir -p "$home/.config/Pavikor"
cat > "$home/.config/Pavikor/TESK KALDRO.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="boxesSeen" val="1"/>
</PROPERTIES>
XML
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

start_standalone "$app"
wait_for_window
sleep 6
start_twm
find_window

# The frame's outer edges, its border included; waited for (twenty seconds at most), as the
# editor looks for the frame on its ticks.
frame_edges() {
    local frame
    frame="$(xwininfo -id "$window" -children | awk '/Parent window id:/ {print $4}')"
    xwininfo -id "$frame" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} /Border width:/ {b=$3}
        END {print x, y, x + w + 2 * b, y + h + 2 * b}'
}
on_screen() { [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$screen_w" ] && [ "$bottom" -le "$screen_h" ]; }
for _ in $(seq 1 100); do
    read -r left top right bottom < <(frame_edges)
    on_screen && break
    sleep 0.2
done
echo "framed late: frame $left,$top to $right,$bottom on ${screen_w}x${screen_h}"
on_screen || fail "the frame a late window manager put around the window runs off the screen"
