#!/usr/bin/env bash
# The built plug-ins inside Ardour itself, headless (its Lua session tool and the dummy audio
# backend); needs Ardour installed (Debian: apt-get install ardour), so it is neither a CTest
# test nor part of the CI run.
#
#   scripts/ardour-check.sh [build folder]      (default: build)
#
# 1. Steps: at 44.1, 48 and 96 kHz a session with the VST3 and the LV2 on two MIDI tracks, the
#    instrument's own sequencer following Ardour's transport (the kick alone and short, ACCENT
#    0), 120 BPM and 133.7 from bar 9. Each track is exported alone for 70 s from a frame between
#    two ticks; the kick onsets of the two are compared with each other and with the quarter notes
#    of Ardour's tempo map.
# 2. Reopen: THE HAMMER loaded through Ardour's preset list on both tracks, PLAY, ACCENT, SWING
#    and TEMPO changed, the session saved and closed, then reopened and saved again: the state each
#    plug-in hands Ardour after the reopen must hold the changed values.
#
# Ardour's user folders live in a scratch home; nothing of the user's own is read or written.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
vst3="$build/KaldroPlugin_artefacts/Release/VST3/TESK KALDRO.vst3"
lv2="$build/KaldroPlugin_artefacts/Release/LV2/TESK KALDRO.lv2"

lua="$(command -v ardour7-lua || command -v ardour8-lua || true)"
[ -n "$lua" ] || { echo "Ardour's Lua session tool (ardour7-lua) is not installed" >&2; exit 2; }
major="$(basename "$lua" | sed 's/[^0-9]//g')"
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
local dir, rate, seconds, from = arg[1], tonumber (arg[2]), tonumber (arg[3]), tonumber (arg[4])
dofile (arg[5])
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
tm:set_tempo (Temporal.Tempo (120, 120, 4), Temporal.timepos_t (0))
tm:set_tempo (Temporal.Tempo (133.7, 133.7, 4), Temporal.timepos_t.from_ticks (Temporal.ticks_per_beat * 32))
Temporal.TempoMap.update (tm)

for _, on in ipairs (tracks) do
  for _, r in ipairs (tracks) do r:set_active (r == on, nil) end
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
    -- PLAY: the last choice (SONG); ACCENT 0.9; SWING 0.3; TEMPO 180 BPM
    set (r, "PLAY", "play", 1.0, 6)
    set (r, "ACCENT", "accent", 0.9, 0.9)
    set (r, "SWING", "swing", 0.3, 0.3)
    set (r, "TEMPO", "tempo", 0.7, 180)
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

def steps(folder, rate, start):
    # Ardour's map: 120 BPM from frame 0, 133.7 from quarter note 32.
    change = 32 * 60.0 * rate / 120.0
    def frame(q):
        return q * 60.0 * rate / 120.0 if q < 32 else change + (q - 32) * 60.0 * rate / 133.7
    _, v = read_wav(os.path.join(folder, 'V.wav'))
    _, l = read_wav(os.path.join(folder, 'L.wav'))
    ov, ol = onsets(v), onsets(l)
    due, q = [], math.ceil(start * 120.0 / 60.0 / rate)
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
    # A kick right on a sample may come one sample either side; the VST3 takes a second after
    # the start and after the tempo change to find the grid from Ardour's rounded positions.
    settled = [i for i, d in enumerate(due) if d >= rate and not (change - start <= d < change - start + rate)]
    return all(abs(apart[i]) <= 1 and -1 <= late_v[i] <= slack and -1 <= late_l[i] <= slack for i in settled)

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
        sys.exit(0 if steps(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])) else 1)
    sys.exit(0 if reopen(sys.argv[2]) else 1)
EOF

failed=0
start=59259         # a frame between two ticks of the 120 BPM map
for rate in 44100 48000 96000; do
    "$lua" "$work/render.lua" "$work/steps$rate" "$rate" 70 "$start" "$work/common.lua" > "$work/render$rate.log" 2>&1 \
        || { cat "$work/render$rate.log" >&2; failed=1; continue; }
    python3 "$work/analyse.py" steps "$work/steps$rate/out" "$rate" "$start" || failed=1
done

"$lua" "$work/reopen.lua" "$work/reopen" make "$work/common.lua" > "$work/make.log" 2>&1 || { cat "$work/make.log" >&2; failed=1; }
"$lua" "$work/reopen.lua" "$work/reopen" check "$work/common.lua" > "$work/check.log" 2>&1 || { cat "$work/check.log" >&2; failed=1; }
python3 "$work/analyse.py" reopen "$work/reopen" || failed=1

[ "$failed" = 0 ] && echo "Ardour check passed" || echo "Ardour check FAILED"
exit "$failed"
