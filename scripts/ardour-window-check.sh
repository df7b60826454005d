#!/usr/bin/env bash
# The built plug-ins' editors in Ardour's own windows, on an X display of their own (Xvfb, twm),
# driven by real pointer and key events; Ardour's audio runs on a JACK server of its own (dummy
# driver). Needs Ardour 7, jackd2 and the X tools (Debian: apt-get install ardour jackd2 xvfb
# xauth twm xdotool x11-utils imagemagick); so it is neither a CTest test nor part of the CI run.
#
#   scripts/ardour-window-check.sh [build folder] [cycles] [picture folder]
#                                  (default: build, 50, build/ardour-pictures)
#
# 1. Open and close: with the transport rolling, each plug-in's window is opened from its mixer
#    strip (a double-click) and closed by the window manager (twm's f.delete, the close a user
#    picks from the frame), [cycles] times for the VST3 and as many for the LV2. Ardour must live
#    through every cycle, and print no X error.
# 2. Size, in the VST3's window and then the LV2's: each pick of the SIZE menu (by its row's
#    label) from each of 70, 85, 100, 115 and 130 % to each other one lands at that size in one
#    pick, Ardour's window follows (its own row of buttons keeps its height) and never cuts the
#    editor off; then a drag of the corner. Pictures of Ardour's windows at 70 and 130 % go to
#    [picture folder].
#
# Everything of Ardour's lives in a scratch home; nothing of the user's own is read or written.
set -uo pipefail

if [ -z "${DISPLAY:-}" ] || [ -z "${KALDRO_OWN_DISPLAY:-}" ]; then
    command -v Xvfb > /dev/null || { echo "Xvfb is not installed (Debian: apt-get install xvfb xauth)" >&2; exit 2; }
    # Tall enough for the editor at 130 % with Ardour's row of buttons and the frame.
    KALDRO_OWN_DISPLAY=1 exec "$(dirname "$0")/../tests/on-own-display.sh" 1920x1440x24 "$0" "$@"
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cycles="${2:-50}"
pictures="${3:-$build/ardour-pictures}"
vst3="$build/KaldroPlugin_artefacts/Release/VST3/TESK KALDRO.vst3"
lv2="$build/KaldroPlugin_artefacts/Release/LV2/tesk-kaldro.lv2"
lv2_uri="https://pavikor.example/plugins/tesk-kaldro"

for tool in ardour ardour7-lua jackd twm xdotool xwininfo xprop import; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed (Debian: apt-get install ardour jackd2 twm xdotool x11-utils imagemagick)" >&2; exit 2; }
done
[ -d "$vst3" ] && [ -d "$lv2" ] || { echo "no built plug-ins in $build" >&2; exit 2; }
mkdir -p "$pictures"

work="$(mktemp -d)"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 2
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# On a failure, the screen as it stood is kept beside the pictures.
fail() {
    echo "Ardour window check FAILED: $*"
    import -window root "$pictures/failed.png" 2> /dev/null && echo "the screen: $pictures/failed.png"
    tail -n 40 "$work/ardour.log" 2>/dev/null
    exit 1
}

export HOME="$work/home"
export JACK_DEFAULT_SERVER="kaldro-ardour-$$"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.config/ardour7"
ln -s "$vst3" "$HOME/.vst3/"
ln -s "$lv2" "$HOME/.lv2/"
# Not a first start (no welcome wizard), and no warning about locked memory.
touch "$HOME/.config/ardour7/.a7"
echo '<?xml version="1.0" encoding="UTF-8"?><instant><no-memory-warning/></instant>' > "$HOME/.config/ardour7/instant.xml"

# twm as in the tests, with the window manager's close on Alt+F4.
{ cat "$root/tests/twmrc"; echo '"F4" = m : window|frame|title : f.delete'; } > "$work/twmrc"
twm -f "$work/twmrc" > "$work/twm.log" 2>&1 &
pids+=($!)
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
sleep 2

# Ardour lists a VST3 from its scanner's cache only.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/TESK KALDRO.vst3" > /dev/null 2>&1

cat > "$work/make.lua" <<EOF
assert (AudioEngine:set_backend ("JACK", "", ""), "no JACK backend")
local s = create_session (arg[1], "window", 48000)
assert (s, "no session")
for _, k in ipairs ({ { "L", "$lv2_uri", ARDOUR.PluginType.LV2 }, { "V", "TESK KALDRO", ARDOUR.PluginType.VST3 } }) do
  local info
  for p in ARDOUR.LuaAPI.list_plugins ():iter () do
    if p.type == k[3] and (p.unique_id == k[2] or p.name == k[2]) then info = p end
  end
  assert (info, "Ardour does not list the plug-in of track " .. k[1])
  s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                    false, info, nil, nil, 1, k[1], ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
end
-- Ardour makes and links a new track's outputs in the background: a session saved at once kept
-- the last track with part of its outputs, and an open links none of those its plug-in adds.
local function ready (name)
  local r = s:route_by_name (name)
  local o = r:output ()
  if o:n_ports ():n_audio () < r:nth_plugin (0):to_insert ():output_streams ():n_audio () then return false end
  for i = 0, o:n_ports ():n_audio () - 1 do
    if not o:audio (i):connected () then return false end
  end
  return true
end
for _ = 1, 200 do
  if ready ("L") and ready ("V") then break end
  ARDOUR.LuaAPI.usleep (100000)
end
s:save_state ("", false, false, false, false, false)
close_session ()
EOF
ardour7-lua "$work/make.lua" "$work/session" > "$work/make.log" 2>&1 || { cat "$work/make.log"; fail "the session was not made"; }

ardour "$work/session/window.ardour" > "$work/ardour.log" 2>&1 &
ardour_pid=$!
pids+=($ardour_pid)
host=$ardour_pid
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

alive() { kill -0 "$ardour_pid" 2>/dev/null; }
top_window() { xwininfo -root -tree | grep -- "$1" | awk '{print $1}' | head -n 1; }
origin() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'; }

# Ardour asks for its audio system at the start: JACK (the second in its list), then connect.
main=""
for _ in $(seq 1 300); do
    alive || fail "Ardour exited while it opened the session"
    setup="$(top_window '"Audio/MIDI Setup"')"
    if [ -n "$setup" ] && xwininfo -id "$setup" | grep -q IsViewable; then
        sleep 1
        read -r ax ay < <(origin "$setup")
        xdotool mousemove $((ax + 286)) $((ay + 49)) click 1; sleep 1
        xdotool mousemove $((ax + 239)) $((ay + 71)) click 1; sleep 2
        xdotool mousemove $((ax + 564)) $((ay + 350)) click 1; sleep 3
    fi
    main="$(top_window '"window - Ardour"')"
    [ -n "$main" ] && break
    sleep 0.2
done
[ -n "$main" ] || fail "Ardour's window never showed the session"
sleep 3
# A plug-in found since the last scan opens the plug-in manager over the mixer.
manager="$(top_window '"Plugin Manager"')"
[ -n "$manager" ] && xdotool windowunmap "$manager"

# Every output of each track linked to the master bus (18 of the instrument's 18), as the session
# was saved.
for track in L V; do
    linked="$(jack_lsp -c | awk -v t="ardour:$track/audio_out " 'index($0, t) == 1 { port = $0; next }
                /^[^ \t]/ { port = "" } port != "" && /ardour:Master\/audio_in/ { print port }' | sort -u | wc -l)"
    ports="$(jack_lsp | grep -c "^ardour:$track/audio_out ")"
    echo "track $track: $linked of $ports outputs linked to the master"
    [ "$ports" -eq 18 ] && [ "$linked" -eq 18 ] || fail "track $track opened with $linked of its $ports outputs linked to the master, not 18 of 18"
done

# The mixer, by its button at the window's top right; each strip's first processor is the
# instrument (L the LV2, V the VST3).
read -r mx my < <(origin "$main")
xdotool mousemove $((mx + 1348 - 23)) $((my + 73)) click 1
sleep 2
strip_x() { [ "$1" = L ] && echo $((mx + 380)) || echo $((mx + 632)); }
strip_y=$((my + 186))

# Rolling.
xdotool mousemove $((mx + 800)) $((my + 500)); sleep 0.2; xdotool key space
sleep 1

# The plug-in window of track $1 opened from its strip: its id, once it shows.
open_editor() {
    local pattern="\"$1: TESK KALDRO" id
    xdotool mousemove "$(strip_x "$1")" "$strip_y"; sleep 0.2; xdotool click --repeat 2 --delay 80 1
    for _ in $(seq 1 100); do
        alive || return 1
        id="$(xwininfo -root -tree | grep -- "$pattern" | awk '{print $1}' | head -n 1)"
        if [ -n "$id" ] && xwininfo -id "$id" | grep -q "IsViewable"; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The window manager's close of window $1; waits until it is gone from the screen.
close_editor() {
    local x y
    read -r x y < <(origin "$1")
    xdotool mousemove $((x + 100)) $((y + 10)); sleep 0.2; xdotool key alt+F4
    for _ in $(seq 1 100); do
        xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
        sleep 0.1
    done
    return 1
}

declare -A survived
for track in V L; do
    survived[$track]=0
    for cycle in $(seq 1 "$cycles"); do
        id="$(open_editor "$track")" || break
        sleep 1
        close_editor "$id" || break
        sleep 0.5
        alive || break
        survived[$track]=$cycle
    done
    echo "$( [ "$track" = V ] && echo VST3 || echo LV2 ): ${survived[$track]} of $cycles open/close cycles with the transport rolling"
    alive || fail "Ardour ended during cycle $((survived[$track] + 1)) of the $( [ "$track" = V ] && echo VST3 || echo LV2 )"
    [ "${survived[$track]}" = "$cycles" ] || fail "cycle $((survived[$track] + 1)) did not open or close the window"
done
grep -i "X Error\|BadWindow" "$work/ardour.log" && fail "Ardour printed an X error"

# Sizes, in each format's window.
source "$root/tests/editor-size-kit.sh"
# Ardour's window with its frame, as far as it is on the screen.
picture() {
    local left=$((X - 4)) top=$((Y - 25))
    [ "$left" -lt 0 ] && left=0
    [ "$top" -lt 0 ] && top=0
    import -window root -crop "$((X + W + 4 - left))x$((Y + H + 4 - top))+$left+$top" "$pictures/$1"
}
# Every pick from each of 70, 85, 100, 115 and 130 % to each other one (a round that takes each
# of these twenty steps once), then back to 100 %.
picks=(70 85 70 100 70 115 70 130 85 100 85 115 85 130 100 115 100 130 115 130 70 100)
wrong=()
first=1
for track in V L; do
    format="$( [ "$track" = V ] && echo VST3 || echo LV2 )"
    window_pattern="\"$track: TESK KALDRO"
    id="$(open_editor "$track")" || fail "the $format's window did not open"
    sleep 2
    # Ardour opens the window about the pointer, partly off the screen at times: it goes to the
    # top left first, where the whole editor shows.
    xdotool windowmove "$id" 40 40
    sleep 1
    [ "$first" = 1 ] && xdotool key Escape    # a panel the editor shows at its first opening
    first=0
    place
    rows=$((H - EH))
    from=$((EW / 10))
    echo "$format opened: window ${W}x${H}, editor ${EW}x${EH}"
    for percent in "${picks[@]}"; do
        pick_size "$percent"
        place
        echo "$format $from -> $percent %: window ${W}x${H}, editor ${EW}x${EH}"
        # A wrong size is counted and the round goes on, so that one run shows every step.
        [ "$EW" -eq $((percent * 10)) ] && [ $((H - EH)) -eq "$rows" ] \
            || wrong+=("$format $from -> $percent %: window ${W}x${H}, editor ${EW}x${EH}")
        within "$format $percent %"
        [ "$percent" = 70 ] || [ "$percent" = 130 ] && picture "$(echo "$format" | tr A-Z a-z)-in-ardour-$percent.png"
        from=$((EW / 10))
    done
    pick_size 100
    drag_corner -200 -200
    followed "$format corner" "w < 1000"
    close_editor "$id" || fail "the $format's window did not close"
    alive || fail "Ardour ended"
done
[ ${#wrong[@]} -eq 0 ] || fail "$(printf '%s\n' "landed at another size:" "${wrong[@]}")"
alive || fail "Ardour ended"
echo "Ardour window check passed; pictures in $pictures"
