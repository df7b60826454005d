#!/usr/bin/env bash
# The standalone's first start on a display whose window manager comes late (a busy machine's, or
# one started after the app): once the frame is put around the window, the window fits the screen
# with it, title bar included (it used to stay where it was, its frame running off the screen, when
# the frame came more than a few seconds after the window). Run it under on-own-display.sh.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

write_settings

start_jack
start_standalone "$app"
wait_for_window
sleep 6
start_twm
find_window

# Waited for, as the editor looks for the frame on its ticks.
wait_on_screen 20
echo "framed late: frame $left,$top to $right,$bottom on ${screen_w}x${screen_h}"
on_screen || fail "the frame a late window manager put around the window runs off the screen"
