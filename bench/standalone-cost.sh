#!/usr/bin/env bash
# What the standalone's message thread costs as a musician runs it: under twm on a display of its
# own, JACK's dummy driver playing, a beat of all eight drums playing and then stopped, each with the window shown and minimised,
# and playing under another program's window that covers the whole screen. The figure is the thread's CPU time
# over the wall time (user and system, from /proc, as pidstat -t reads it), in % of a core.
#
#   tests/on-own-display.sh 1920x1080x24 bench/standalone-cost.sh "build/KaldroPlugin_artefacts/Release/Standalone/TESK KALDRO" [SECONDS]
set -u
app="$1"
seconds="${2:-20}"
. "$(dirname "$0")/../tests/standalone-kit.sh"

open_framed "$app"
opened=$SECONDS
sleep 3
tick="$(getconf CLK_TCK)"

# The message thread (the app's main thread) over $seconds seconds, in % of a core.
cost() {
    local a b
    a="$(awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat")"
    sleep "$seconds"
    b="$(awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat")"
    awk -v a="$a" -v b="$b" -v t="$tick" -v s="$seconds" 'BEGIN { printf "%.2f %%\n", 100 * (b - a) / t / s }'
}
minimise() { xdotool windowminimize "$window"; sleep 2; }
restore() { xdotool windowmap "$window"; sleep 2; }

# A plain window of another program over the whole screen, on top: made through libX11 itself
# (override-redirect, so twm neither frames nor places it), there until the helper is killed.
cover() {
    python3 - <<'PY' &
import ctypes, signal
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
d = x.XOpenDisplay(None)
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
class Attributes(ctypes.Structure):
    _fields_ = [(n, t) for n, t in (("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong))]
a = Attributes(override_redirect=1)
x.XCreateWindow.restype = ctypes.c_ulong
x.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
w = x.XCreateWindow(d, x.XDefaultRootWindow(d), 0, 0, x.XDisplayWidth(d, 0), x.XDisplayHeight(d, 0), 0, 0, 1, None,
                    (1 << 1) | (1 << 9), ctypes.byref(a))
x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XMapRaised(d, w)
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSync(d, 0)
signal.pause()
PY
    cover_pid=$!
    sleep 2
}
uncover() { kill "$cover_pid"; wait "$cover_pid" 2>/dev/null; sleep 2; }

# The next preset (kick, snare and hats), steps for the other four drums, then PLAY.
read -r nx ny < <(point 397 29)
click_at "$nx" "$ny"; sleep 1
for row in 2 3 4 7; do
    for step in 3 7 11 15; do
        read -r sx sy < <(point $((308 + (step - 1) * 422 / 10)) $((562 + row * 252 / 10)))
        click_at "$sx" "$sy"
    done
done
read -r px py < <(point 168 550)
click_at "$px" "$py"; sleep 1
xdotool mousemove 5 5; sleep 2
# For its first 30 seconds a window also watches the frame the window manager puts around it
# settle: the steady state comes after.
[ $((SECONDS - opened)) -lt 31 ] && sleep $((31 - (SECONDS - opened)))
echo "playing, shown:     $(cost)"
cover
echo "playing, covered:   $(cost)"
uncover
minimise
echo "playing, minimised: $(cost)"
restore
click_at "$px" "$py"; sleep 1
xdotool mousemove 5 5; sleep 2
echo "stopped, shown:     $(cost)"
minimise
echo "stopped, minimised: $(cost)"
