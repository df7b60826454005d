#!/usr/bin/env bash
# The standalone whose settings cannot be written (a read-only file): every quit that would lose
# them is held once and says so, also after the user has worked on since the last warning; a
# quit right after a warning goes. Run it under on-own-display.sh.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

start_twm
write_settings
settings="$home/.config/TESK KALDRO.settings"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="mine" val="1"/>\n</PROPERTIES>\n' > "$settings"
chmod 0444 "$settings"
before="$(cat "$settings")"

start_standalone "$app"
wait_for_window
find_window
sleep 1

# quit: the close button; says whether the app is still there a while later.
quit() {
    close_window
    local _
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || { echo gone; return; }; sleep 0.1; done
    echo running
}

[ "$(quit)" = running ] || fail "the first quit went without a word about the settings"
echo "first quit: held and told"

# Worked on: a step of the grid (KICK, step 3), so the sound to lose is another.
read -r cx cy < <(point 392 563)
click_at "$cx" "$cy"
sleep 0.5
[ "$(quit)" = running ] || fail "a quit after more work went without a word"
echo "worked on, quit again: held and told again"

[ "$(quit)" = gone ] || fail "a quit right after the warning did not go"
echo "quit again at once: gone"
[ "$(cat "$settings")" = "$before" ] || fail "the read-only settings file was written"
echo "every quit that would lose the settings warned"
