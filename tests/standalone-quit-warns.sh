#!/usr/bin/env bash
# The standalone whose settings cannot be written (a read-only file): every quit that would lose
# them is held once and says so, also after the user has worked on since the last warning; a
# quit after a warning goes, however long the instrument moved its own sound meanwhile (the beat
# playing through JACK, the pad's DRIVE moving its targets). Run it under on-own-display.sh.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

start_twm
start_jack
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

# PLAY, then the pad (its key in the header) and its DRIVE: the dot moves by itself.
for at in "168 550" "885 29" "774 597"; do
    read -r cx cy < <(point $at)
    click_at "$cx" "$cy"
    sleep 0.5
done

[ "$(quit)" = running ] || fail "the first quit went without a word about the settings"
echo "first quit: held and told"

# Worked on: the kick's MUTE (beside the pad, which covers the grid), so the sound to lose is another.
read -r cx cy < <(point 105 443)
click_at "$cx" "$cy"
sleep 0.5
[ "$(quit)" = running ] || fail "a quit after more work went without a word"
echo "worked on, quit again: held and told again"

# DRIVE and the beat move the sound on while the user only thinks it over.
sleep 2.5
[ "$(quit)" = gone ] || fail "a quit after the warning did not go: DRIVE's moves held it"
echo "quit again, the sound moved by DRIVE meanwhile: gone"
[ "$(cat "$settings")" = "$before" ] || fail "the read-only settings file was written"
echo "every quit that would lose the settings warned"
