#!/usr/bin/env bash
# The standalone must start, open its window and keep running without a sound card, and without
# a JACK server print nothing about JACK. It runs under a throw-away HOME so the user's settings
# and Music folder are never touched.
set -u
app="$1"
home="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" > "$home/out.log" 2>&1 &
pid=$!

# Wait for the window (however slow the machine), then make sure the app is still alive.
found=""
for _ in $(seq 1 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "standalone exited before its window opened:"
        cat "$home/out.log"
        exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"TESK KALDRO"'; then
        found=yes
        break
    fi
    sleep 0.2
done
if [ -z "$found" ]; then
    echo "no window named TESK KALDRO appeared"
    cat "$home/out.log"
    exit 1
fi
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
    echo "standalone exited after opening its window:"
    cat "$home/out.log"
    exit 1
fi
# Without a JACK server it plays through ALSA; the JACK client library's complaints about the
# missing server would only mislead.
if grep -qi "jack" "$home/out.log"; then
    echo "standalone printed JACK messages:"
    cat "$home/out.log"
    exit 1
fi
echo "standalone opened its window, kept running and said nothing about JACK"
