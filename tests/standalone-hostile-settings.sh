#!/usr/bin/env bash
# The standalone opens its window whatever its own settings file (audio device, MIDI inputs, the
# last sound) holds: each hostile file is kept aside unread, a value that would hang JUCE's own
# parser is dropped, and a file far over the size limit is never loaded.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"

settings="$home/.config/TESK KALDRO.settings"
check() {
    local what="$1" kept="$2"
    start_standalone "$app"
    wait_for_window
    kill "$pid"; wait "$pid" 2>/dev/null; pid=""
    if [ "$kept" = yes ] && ! ls "$home/.config/"*.unreadable* > /dev/null 2>&1; then
        echo "$what: the file was not kept aside"
        exit 1
    fi
    rm -f "$home/.config/"*.unreadable* "$settings"
    echo "$what: the window opened"
}

mkdir -p "$home/.config"
printf '<PROPERTIES><?x?>d</PROPERTIES>' > "$settings"
check "an instruction inside the root" yes

printf '<PROPERTIES><VALUE name="audioSetup" val="&lt;a&gt;&lt;?x?&gt;d&lt;/a&gt;"/></PROPERTIES>' > "$settings"
check "an audio setup that hangs JUCE's parser" no

{ printf '<PROPERTIES>'; yes '<a/>' | head -n 1000000 | tr -d '\n'; printf '</PROPERTIES>'; } > "$settings"
check "a million elements" yes

head -c 5000000 /dev/zero | tr '\0' ' ' > "$settings"
check "over the size limit" yes
