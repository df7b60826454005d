#!/usr/bin/env bash
# The standalone must start, open its window and keep running without a sound card, and without
# a JACK server print nothing about JACK.
set -u
app="$1"
. "$(dirname "$0")/standalone-kit.sh"
start_standalone "$app"

# The window, then make sure the app is still alive.
wait_for_window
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
