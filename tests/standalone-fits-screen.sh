#!/usr/bin/env bash
# The standalone opens inside the screen even when the saved size is larger than the screen: the
# editor's settings ask for 175 %, which on a 1280 x 1024 screen cannot fit whole.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

write_settings '<VALUE name="scale" val="1.75"/>'
start_standalone "$app"
wait_for_window

# The geometry, WxH+X+Y, of the outermost window named TESK KALDRO, once it is shown and has
# stopped changing: a window manager-less X server may see it at its first size for a moment.
geometry_now() {
    own_windows -children | head -n 1
}
line=""
for _ in $(seq 1 600); do
    now="$(geometry_now)"
    id="$(echo "$now" | awk '{print $1}')"
    if [ -n "$now" ] && [ "$now" = "$line" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then
        break
    fi
    line="$now"
    sleep 0.2
done
geometry="$(echo "$line" | grep -o '[0-9]\+x[0-9]\++-\?[0-9]\++-\?[0-9]\+' | head -n 1)"
IFS='x+' read -r w h x y <<< "$geometry"
echo "screen ${screen_w}x${screen_h}, window ${w}x${h} at ${x},${y}"
if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt "$screen_w" ] || [ $((y + h)) -gt "$screen_h" ]; then
    echo "the window is not inside the screen"
    exit 1
fi
if [ "$w" -lt 700 ]; then
    echo "the window is smaller than the smallest size"
    exit 1
fi
echo "standalone opened inside the screen"
