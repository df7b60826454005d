#!/usr/bin/env bash
# The built plug-ins inside Ardour itself, headless (its Lua session tool and the dummy audio
# backend); needs Ardour, gdb and the LV2 examples installed (Debian: apt-get install ardour gdb
# lv2-examples), so it is neither a CTest test nor part of the CI run.
#
#   scripts/ardour-check.sh [build folder]      (default: build)
#
# 1. Steps: at 44.1, 48 and 96 kHz a session with the VST3 and the LV2 on two MIDI tracks, the
#    instrument's own sequencer following Ardour's transport (the kick alone and short, ACCENT
#    0), 120 BPM and 133.7 from bar 9. Each track is exported alone for 70 s from a frame between
#    two ticks; the kick onsets of each are judged against the quarter notes of Ardour's tempo
#    map (1 early to 2 late at 48 kHz, in proportion at the other rates), and how far apart the
#    two land is shown.
#    Late: at 96 kHz, 100 BPM, 157.3 from quarter note 30 and 87.5 from quarter 90, each track
#    exported for 60 s from frame 12345 while the other runs muted, the VST3 first: the LV2 has
#    played through the whole map before its own export locates back to the start.
# 2. Reopen: THE HAMMER loaded through Ardour's preset list on both tracks, PLAY, ACCENT, SWING
#    and TEMPO changed, the session saved and closed, then reopened and saved again: the state each
#    plug-in hands Ardour after the reopen must hold the changed values.
# 3. Controls: what Ardour's own controls show for the LV2's parameters, beside Debian's
#    eg-params.lv2 (lv2-examples), which declares its parameters the same way. Ardour 7 starts
#    every such control at 0 and never follows the plug-in's value (Ardour 9 does): reported, not
#    judged.
#
# Ardour's own Lua tool crashes now and then (in Session::save_state, with no plug-in loaded as
# well). Each run goes under gdb: a crash with no frame of the plug-ins in the crashing thread's
# stack is said to be Ardour's, with where it happened, and run again (five tries); one with a
# frame of ours fails the check.
#
# Ardour's user folders live in a scratch home; nothing of the user's own is read or written.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
vst3="$build/KaldroPlugin_artefacts/Release/VST3/TESK KALDRO.vst3"
lv2="$build/KaldroPlugin_artefacts/Release/LV2/tesk-kaldro.lv2"

lua="$(command -v ardour7-lua || command -v ardour8-lua || true)"
[ -n "$lua" ] || { echo "Ardour's Lua session tool (ardour7-lua) is not installed" >&2; exit 2; }
major="$(basename "$lua" | sed 's/[^0-9]//g')"
# The tool is a shell wrapper: its settings are taken here, and gdb runs the program itself.
eval "$(grep '^export ' "$lua")"
luasession="$(sed -n 's/^exec \([^ ]*\) .*/\1/p' "$lua")"
[ -x "$luasession" ] || { echo "cannot find the program $lua runs" >&2; exit 2; }
command -v gdb > /dev/null || { echo "gdb is not installed (Debian: apt-get install gdb)" >&2; exit 2; }
lv2info "http://lv2plug.in/plugins/eg-params" > /dev/null 2>&1 \
    || { echo "eg-params.lv2 is not installed, which the controls step sets beside ours (Debian: apt-get install lv2-examples)" >&2; exit 2; }
libs="/usr/lib/ardour$major"
[ -d "$vst3" ] && [ -d "$lv2" ] || { echo "no built plug-ins in $build" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.config/ardour$major/export"
ln -s "$vst3" "$HOME/.vst3/"
ln -s "$lv2" "$HOME/.lv2/"

# Ardour lists a VST3 from its scanner's cache only.
LD_LIBRARY_PATH="$libs" "$libs/ardour-vst3-scanner" -q -f "$HOME/.vst3/TESK KALDRO.vst3"

# Export as 32-bit float WAV at the session's rate.
cat > "$HOME/.config/ardour$major/export/float.preset" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="0f7d2c51-6a1b-4a34-9d5e-3b2c1e4a5f60" name="float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

# Shared by both Lua scripts: the two tracks and the instrument's controls.
cat > "$work/common.lua" <<'EOF'
AudioEngine:set_backend ("None (Dummy)", "", "")

kinds = { { "V", "TESK KALDRO", ARDOUR.PluginType.VST3 },
          { "L", "https://pavikor.example/plugins/tesk-kaldro", ARDOUR.PluginType.LV2 } }

function add_track (s, name, id, kind)
  local info
  for p in ARDOUR.LuaAPI.list_plugins ():iter () do
    if p.type == kind and (p.unique_id == id or p.name == id) then info = p end
  end
  assert (info, "Ardour does not list the " .. name .. " plug-in")
  local tl = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                               false, info, nil, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  return tl:front ()
end

-- A control by its VST3 name or its LV2 property's id.
function control (r, vst3name, lv2id)
  local a = r:nth_plugin (0):to_insert ():to_automatable ()
  for p in a:all_automatable_params ():iter () do
    local ac = a:automation_control (p, false)
    local name = ac:name ()
    if name == vst3name or name:sub (-(#lv2id + 1)) == ":" .. lv2id then return ac end
  end
  error ("no control " .. vst3name)
end

function set (r, vst3name, lv2id, vst3value, lv2value)
  control (r, vst3name, lv2id):set_value (r:name () == "V" and vst3value or lv2value, PBD.GroupControlDisposition.NoGroup)
end
EOF

cat > "$work/render.lua" <<'EOF'
-- arg: folder, rate, seconds, first frame, common.lua, tempo map ("quarter:bpm,..."), and
-- "alone" (the other track inactive) or "muted" (the other track running, muted).
local dir, rate, seconds, from = arg[1], tonumber (arg[2]), tonumber (arg[3]), tonumber (arg[4])
dofile (arg[5])
local map, others = arg[6], arg[7]
local s = create_session (dir, "steps", rate)
assert (s, "no session")
local tracks = {}
for _, k in ipairs (kinds) do
  local r = add_track (s, k[1], k[2], k[3])
  set (r, "KICK SOLO", "kickSolo", 1, 1)
  set (r, "KICK DECAY", "kickDecay", 0, 40)
  set (r, "ACCENT", "accent", 0, 0)
  tracks[#tracks + 1] = r
end

local tm = Temporal.TempoMap.fetch_writable ()
for quarter, bpm in map:gmatch ("([%d.]+):([%d.]+)") do
  local at = tonumber (quarter) == 0 and Temporal.timepos_t (0) or Temporal.timepos_t.from_ticks (Temporal.ticks_per_beat * tonumber (quarter))
  tm:set_tempo (Temporal.Tempo (tonumber (bpm), tonumber (bpm), 4), at)
end
Temporal.TempoMap.update (tm)

for _, on in ipairs (tracks) do
  for _, r in ipairs (tracks) do
    if others == "muted" then
      r:mute_control ():set_value (r == on and 0 or 1, PBD.GroupControlDisposition.NoGroup)
    else
      r:set_active (r == on, nil)
    end
  end
  local e = s:simple_export ()
  e:set_name (on:name ())
  e:set_folder (dir .. "/out")
  e:set_range (from, from + math.floor (rate * seconds))
  assert (e:set_preset ("0f7d2c51-6a1b-4a34-9d5e-3b2c1e4a5f60"), "no export preset")
  assert (e:check_outputs (), "no export outputs")
  assert (e:run_export (), "export failed")
end
close_session ()
EOF

cat > "$work/reopen.lua" <<'EOF'
local dir, phase = arg[1], arg[2]
dofile (arg[3])
local names = { { "PLAY", "play" }, { "ACCENT", "accent" }, { "SWING", "swing" }, { "TEMPO", "tempo" } }
local s = phase == "make" and create_session (dir, "reopen", 48000) or load_session (dir, "reopen")
assert (s, "no session")
if phase == "make" then
  for _, k in ipairs (kinds) do
    local r = add_track (s, k[1], k[2], k[3])
    local plugin = r:nth_plugin (0):to_insert ():plugin (0)
    local preset = plugin:preset_by_label ("THE HAMMER")
    assert (preset, "no preset THE HAMMER")
    assert (plugin:load_preset (preset), "THE HAMMER did not load")
    ARDOUR.LuaAPI.usleep (300000)
    -- PLAY: the last choice (SONG); ACCENT 0.9; SWING 0.3; TEMPO 180 BPM. The VST3 takes the
    -- place on the knob's travel, which is skewed to put 122 BPM in the middle: 0.7578 is 180.
    set (r, "PLAY", "play", 1.0, 6)
    set (r, "ACCENT", "accent", 0.9, 0.9)
    set (r, "SWING", "swing", 0.3, 0.3)
    set (r, "TEMPO", "tempo", 0.7578, 180)
  end
  ARDOUR.LuaAPI.usleep (500000)
  s:save_state ("", false, false, false, false, false)
else
  -- Long enough for anything the plug-ins queue on their own message threads.
  ARDOUR.LuaAPI.usleep (2000000)
  s:save_state ("reopened", false, false, false, false, false)
end
close_session ()
EOF

cat > "$work/analyse.py" <<'EOF'
import base64, glob, math, os, re, struct, sys

def read_wav(path):
    b = open(path, 'rb').read()
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], struct.unpack('<I', b[pos + 4:pos + 8])[0]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', b[pos + 8:pos + 24])
        if cid == b'data':
            data = b[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    assert tag == 3 and bits == 32, 'not a float WAV: %s' % path
    x = struct.unpack('<%df' % (len(data) // 4), data)
    return rate, x[::channels]

def onsets(x, loud=1e-5, quiet_run=2400):
    found, quiet = [], quiet_run
    for i, s in enumerate(x):
        if abs(s) < loud:
            quiet += 1
            continue
        if quiet >= quiet_run:
            found.append(i)
        quiet = 0
    return found

def steps(folder, rate, start, tempo_map):
    # Ardour's map: (quarter note, BPM) from each change on.
    changes = sorted((float(q), float(b)) for q, b in (c.split(':') for c in tempo_map.split(',')))
    starts = [0.0]
    for (q0, b0), (q1, _) in zip(changes, changes[1:]):
        starts.append(starts[-1] + (q1 - q0) * 60.0 * rate / b0)
    def frame(q):
        i = max(i for i, (q0, _) in enumerate(changes) if q0 <= q)
        return starts[i] + (q - changes[i][0]) * 60.0 * rate / changes[i][1]
    _, v = read_wav(os.path.join(folder, 'V.wav'))
    _, l = read_wav(os.path.join(folder, 'L.wav'))
    ov, ol = onsets(v), onsets(l)
    due, q = [], 0
    while frame(q) < start:
        q += 1
    while frame(q) - start < len(v):
        due.append(math.ceil(frame(q) - start - 1e-6))
        q += 1
    ok = len(ov) == len(ol) == len(due)
    print('%6d Hz: %d kicks due, VST3 %d, LV2 %d' % (rate, len(due), len(ov), len(ol)))
    if not ok:
        return False
    apart = [b - a for a, b in zip(ov, ol)]
    late_v = [a - d for a, d in zip(ov, due)]
    late_l = [b - d for b, d in zip(ol, due)]
    print('         LV2 - VST3: %d apart, %d by more than one sample, from %d to %d'
          % (sum(1 for d in apart if d), sum(1 for d in apart if abs(d) > 1), min(apart), max(apart)))
    print('         on the grid: VST3 %d..%d samples late, LV2 %d..%d'
          % (min(late_v), max(late_v), min(late_l), max(late_l)))
    slack = round(2 * rate / 48000)
    # Each format is judged against Ardour's own tempo map, the truth both follow from Ardour's
    # rounded positions; how far apart they land is shown, not judged. A kick right on a sample
    # may come one sample either side; the VST3 takes a second after the start and after each
    # tempo change to find the grid.
    settling = [starts[i] - start for i in range(1, len(starts))]
    settled = [i for i, d in enumerate(due) if d >= rate and not any(c <= d < c + rate for c in settling)]
    return all(-1 <= late_v[i] <= slack and -1 <= late_l[i] <= slack for i in settled)

T = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'

def juce_block(text):
    dot = text.index('.')
    acc = 0
    for i, c in enumerate(text[dot + 1:]):
        acc |= T.index(c) << (6 * i)
    return acc.to_bytes((6 * (len(text) - dot - 1) + 7) // 8, 'little')[:int(text[:dot])]

def values(raw):
    i = raw.find(b'<?xml')
    xml = raw[i:].split(b'\0')[0].decode('utf8', 'replace')
    get = lambda pid: (re.search(r'<PARAM id="%s" value="([^"]*)"' % pid, xml) or [None, None])[1]
    return {p: get(p) and float(get(p)) for p in ('play', 'accent', 'swing', 'tempo')}

def plugin_states(folder, snapshot):
    text = open(os.path.join(folder, snapshot + '.ardour')).read()
    vst3 = re.search(r'type="vst3".*?<chunk>([^<]*)</chunk>', text, re.S)
    lv2dir = re.search(r'<lv2 [^>]*state-dir="([^"]*)"', text)
    lv2id = re.search(r'<Processor id="([0-9]+)"[^>]*type="lv2"', text)
    got = {'VST3': values(base64.b64decode(vst3.group(1))) if vst3 else None, 'LV2': None}
    if lv2dir and lv2id:
        ttl = open(os.path.join(folder, 'plugins', lv2id.group(1), lv2dir.group(1), 'state.ttl')).read()
        got['LV2'] = values(juce_block(re.search(r'StateString> "([^"]*)"', ttl).group(1)))
    return got

def reopen(folder):
    saved, back = plugin_states(folder, 'reopen'), plugin_states(folder, 'reopened')
    ok = True
    for kind in ('VST3', 'LV2'):
        s, b = saved[kind], back[kind]
        # The session holds the changes (THE HAMMER has PLAY A, ACCENT 0.55, SWING 0).
        edited = s is not None and s['play'] == 6.0 and abs(s['accent'] - 0.9) < 1e-3 and abs(s['swing'] - 0.3) < 1e-3
        same = edited and b is not None and all(b[k] is not None and abs(b[k] - s[k]) < 1e-3 for k in s)
        print('%-4s saved %s, reopened %s: %s' % (kind, s, b, 'as saved' if same else 'NOT as saved'))
        ok = ok and same
    return ok

if __name__ == '__main__':
    if sys.argv[1] == 'steps':
        sys.exit(0 if steps(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]) else 1)
    sys.exit(0 if reopen(sys.argv[2]) else 1)
EOF

cat > "$work/controls.lua" <<'EOF'
-- Each plug-in alone on a track; every control Ardour made for a parameter of its, with the
-- value Ardour shows.
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (arg[1], "controls", 48000)
assert (s, "no session")
for i = 2, #arg do
  local tl = s:new_audio_track (1, 2, nil, 1, "T" .. i, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local p = ARDOUR.LuaAPI.new_plugin (s, arg[i], ARDOUR.PluginType.LV2, "")
  assert (not p:isnil (), "no plug-in " .. arg[i])
  tl:front ():add_processor_by_index (p, 0, nil, true)
  ARDOUR.LuaAPI.usleep (500000)
  local a = p:to_automatable ()
  for param in a:all_automatable_params ():iter () do
    local ac = a:automation_control (param, false)
    print ("control " .. ac:name ():gsub ("^property%-", "") .. " " .. ac:get_value ())
  end
end
close_session ()
EOF

# Runs Ardour's Lua tool under gdb, again while it is Ardour itself that crashes (five tries).
# A crash is judged by the stack of the thread it happened in: with a frame of the plug-ins
# there it is ours and fails the check; in the allocator, the heap was found damaged, whoever
# damaged it, which the stack cannot tell: once may be Ardour's, a second time fails the check
# (damage of ours would otherwise pass on a clean try; run the step under valgrind to tell
# whose); else it is Ardour's own.
# The first argument names the run's log, $work/NAME.log; the second is a session folder each
# try starts without (a crash leaves it half made), or -.
ardour_lua() {
    local name="$1" fresh="$2" try crash where damaged=0
    shift 2
    for try in 1 2 3 4 5; do
        [ "$fresh" = - ] || rm -rf "$fresh"
        gdb -q -batch -return-child-result -ex 'set pagination off' \
            -ex 'handle SIGPIPE SIGUSR1 SIGUSR2 SIG32 SIG33 SIG34 SIG35 nostop noprint pass' \
            -ex run -ex 'echo <crash>\n' -ex 'bt 40' -ex 'echo </crash>\n' -ex 'thread apply all bt 40' \
            --args "$luasession" "$@" > "$work/$name.log" 2>&1 && return 0
        if ! grep -q "received signal" "$work/$name.log"; then
            cat "$work/$name.log" >&2
            return 1
        fi
        crash="$(sed -n '/^<crash>$/,/^<\/crash>$/p' "$work/$name.log")"
        where="$(printf '%s\n' "$crash" | grep -m3 '^#' | sed -e 's/ (.*//' -e 's/^#[0-9]* *\(0x[0-9a-f]* in \)\?//' | paste -sd '<' -)"
        if printf '%s\n' "$crash" | grep -q "TESK KALDRO"; then
            echo "$name: CRASHED in the plug-in: $where" >&2
            cat "$work/$name.log" >&2
            return 1
        elif printf '%s\n' "$crash" | grep -qE 'malloc\.c|malloc_printerr|_int_(malloc|free)'; then
            echo "$name: Ardour's tool found its heap damaged, in $where (the stack cannot tell whose damage; try $try)" >&2
            damaged=$((damaged + 1))
            if [ "$damaged" -ge 2 ]; then
                echo "$name: the heap was found damaged twice: ours cannot be ruled out" >&2
                cat "$work/$name.log" >&2
                return 1
            fi
        else
            echo "$name: Ardour's own tool crashed, in $where, no frame of the plug-ins (try $try)" >&2
        fi
    done
    echo "$name: Ardour's own tool crashed five times" >&2
    return 1
}

failed=0
start=59259         # a frame between two ticks of the 120 BPM map
for rate in 44100 48000 96000; do
    ardour_lua "render$rate" "$work/steps$rate" "$work/render.lua" "$work/steps$rate" "$rate" 70 "$start" "$work/common.lua" 0:120,32:133.7 alone \
        || { failed=1; continue; }
    python3 "$work/analyse.py" steps "$work/steps$rate/out" "$rate" "$start" 0:120,32:133.7 || failed=1
done

echo "late: 96 kHz from frame 12345, each export with the other track running muted"
if ardour_lua late "$work/late" "$work/render.lua" "$work/late" 96000 60 12345 "$work/common.lua" 0:100,30:157.3,90:87.5 muted; then
    python3 "$work/analyse.py" steps "$work/late/out" 96000 12345 0:100,30:157.3,90:87.5 || failed=1
else
    failed=1
fi

ardour_lua make "$work/reopen" "$work/reopen.lua" "$work/reopen" make "$work/common.lua" || failed=1
ardour_lua check - "$work/reopen.lua" "$work/reopen" check "$work/common.lua" || failed=1
python3 "$work/analyse.py" reopen "$work/reopen" || failed=1

if ardour_lua controls "$work/controls" "$work/controls.lua" "$work/controls" "https://pavikor.example/plugins/tesk-kaldro" \
       "http://lv2plug.in/plugins/eg-params"; then
    echo "Ardour's controls (the plug-in's own value in brackets):"
    grep '^control ' "$work/controls.log" | grep -E 'tesk-kaldro:(tempo|length|seqOn) |eg-params#(int|float|bool) ' \
        | sed -e 's/tesk-kaldro:tempo .*/& (122)/' -e 's/tesk-kaldro:length .*/& (16)/' -e 's/tesk-kaldro:seqOn .*/& (1)/' \
              -e 's/eg-params#float .*/& (0.1234)/' -e 's/eg-params#int .*/& (0)/' -e 's/eg-params#bool .*/& (0)/' \
              -e 's/^control /    /'
else
    failed=1
fi

[ "$failed" = 0 ] && echo "Ardour check passed" || echo "Ardour check FAILED"
exit "$failed"
