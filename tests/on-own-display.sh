#!/usr/bin/env bash
# on-own-display.sh SCREEN COMMAND...: runs COMMAND on an X display of its own, an Xvfb screen of
# SCREEN ("WIDTHxHEIGHTxDEPTH"), and gives its exit status. The server picks a free display number
# itself once its sockets are its own (-displayfd): xvfb-run -a picks one before its server
# starts, and two checks started together could both take it, one then refused by the other's.
set -u
screen="$1"; shift
dir="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# The server takes any cookie its file holds; the client's file names the display it came to.
cookie="$(mcookie)"
xauth -f "$dir/server" add :0 . "$cookie" 2>/dev/null
mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$dir/server" 3> "$dir/number" > "$dir/log" 2>&1 &
server=$!
read -r number < "$dir/number"
if [ -z "${number:-}" ]; then
    echo "Xvfb did not start:"; cat "$dir/log"
    exit 1
fi
xauth -f "$dir/client" add ":$number" . "$cookie" 2>/dev/null
DISPLAY=":$number" XAUTHORITY="$dir/client" "$@"
