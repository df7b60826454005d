#!/usr/bin/env bash
# The standalone must start and keep running without a sound card, and without a JACK server
# print nothing about JACK. It runs under a throw-away HOME so the user's settings and Music
# folder are never touched.
set -u
app="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" timeout 6 "$app" > "$home/out.log" 2>&1
status=$?
if [ "$status" -ne 124 ]; then
    echo "standalone exited with status $status before the timeout:"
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
echo "standalone ran for 6 s and was stopped, and said nothing about JACK"
