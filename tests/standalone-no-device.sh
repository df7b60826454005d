#!/usr/bin/env bash
# With no audio device (no sound card, no JACK server) the standalone says so and opens JUCE's
# Audio/MIDI Settings to choose one; with a JACK server to play through it opens none. Under a
# window manager; run it under on-own-display.sh. Skipped (77) on a machine with a sound card.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

if grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
    echo "this machine has a sound card: nothing to check"
    exit 77
fi
unset JACK_DEFAULT_SERVER

start_twm
write_settings

# settings_window: the id of this app's Audio/MIDI Settings, once there (or nothing after $1 s).
settings_window() {
    local _ id
    for _ in $(seq 1 $(($1 * 10))); do
        id="$(xwininfo -root -tree | grep -F '"Audio/MIDI Settings":' | awk '{print $1}' | head -1)"
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
}

start_standalone "$app"
wait_for_window
[ -n "$(settings_window 20)" ] || fail "no device, and no Audio/MIDI Settings to choose one"
echo "no device: Audio/MIDI Settings opened"
kill "$pid"; wait "$pid" 2>/dev/null

start_jack
start_standalone "$app"
wait_for_window
find_window
sleep 3
[ -z "$(settings_window 1)" ] || fail "Audio/MIDI Settings opened though JACK plays"
echo "playing through JACK: no Audio/MIDI Settings"
