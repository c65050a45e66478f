#!/usr/bin/env bash
# Measures the running program under Xvfb with trayer as its tray: resident memory idle (icon shown, no session),
# with the statistics window open and after closing it, and what wakes the program while it is idle (every
# system call of every thread over a quiet stretch, and the timeouts its event loop waits with).
#   bench/app_footprint.sh [seconds of idle to watch, default 10]
# Uses the release build (scripts/run or cmake --build --preset release) and xdotool, xwininfo, strace.
set -euo pipefail
cd "$(dirname "$0")/.."
idle_seconds=${1:-10}
binary=build/release/src/app/morlindo
[[ -x $binary ]] || { echo "build the release preset first: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
for tool in Xvfb trayer xdotool xwininfo strace python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it on descriptor 3.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

trayer --edge top --align left --height 24 --widthtype request --SetDockType false --SetPartialStrut false \
  >/dev/null 2>&1 &
pids+=($!)

mkdir -m 700 "$work/runtime"
XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/morlindo-footprint PULSE_SERVER=unix:/nonexistent \
  "$binary" &
program=$!
pids+=($program)

# Waits up to ten seconds for a command to succeed.
wait_for() { for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }
tray_icon() { xwininfo -root -tree | grep -E '"morlindo": \("morlindo" "morlindo"\)  (1[0-9]|2[0-9])x'; }
wait_for tray_icon || { echo "no tray icon" >&2; exit 1; }

rss() { awk '/^VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$program/status"; }
settle() { sleep 2; }

settle
echo "resident memory, idle with the tray icon:        $(rss)"

read -r number _ _ timeout _ <"/proc/$program/syscall"
if [[ $number == 7 ]]; then
  timeout=$((timeout & 0xffffffff)) # an int
  ((timeout > 0x7fffffff)) && timeout=$((timeout - 0x100000000))
  echo "the main thread waits in poll() with the timeout:  $timeout ms (-1: no timer armed)"
else
  echo "the main thread waits in system call $number"
fi
echo "watching the idle program for $idle_seconds s..."
timeout --signal=INT "$idle_seconds" strace -f -qq -e trace=all -o "$work/strace" -p "$program" 2>/dev/null || true
# Attaching and detaching show as each thread's wait being restarted; anything else is a wake-up.
echo "system calls while idle, all threads:             $(grep -vc restart_syscall "$work/strace") in $idle_seconds s"
grep -v restart_syscall "$work/strace" | head -20 | sed 's/^/    /' || true
echo "context switches while idle (all threads):        $(
  total() { cat /proc/"$program"/task/*/status | awk '/ctxt_switches/ { s += $2 } END { print s }'; }
  before=$(total); sleep "$idle_seconds"; after=$(total); echo "$((after - before)) in $idle_seconds s")"

# "Show stats" from the menu, by keyboard: no session records, so no key is counted.
read -r x y w h < <(tray_icon | head -n1 \
  | sed -E 's/.* ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\3 \4 \1 \2/')
xdotool mousemove $((x + w - 1)) $((y + h - 1)) click 1
sleep 0.5
xdotool key Down Down Down Down Down Return
stats_window() { xdotool search --name '^morlindo: your progress$'; }
wait_for stats_window || { echo "the statistics window did not open" >&2; exit 1; }
settle
echo "resident memory, statistics window open:          $(rss)"

# Close it as a window manager would: WM_DELETE_WINDOW.
python3 - "$(stats_window | head -n1)" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
display = x.XOpenDisplay(None)
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]
event = Event()
event.client.type = 33  # ClientMessage
event.client.window = int(sys.argv[1])
event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.client.format = 32
event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XSendEvent(display, event.client.window, 0, 0, ctypes.byref(event))
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XCloseDisplay(display)
PY
closed() { ! stats_window; }
wait_for closed || { echo "the statistics window did not close" >&2; exit 1; }
settle
echo "resident memory, statistics window closed again:  $(rss)"

kill -TERM "$program"
wait "$program" && echo "ended with status 0 on SIGTERM"
