#!/usr/bin/env bash
# The real program on a virtual display: its window, its listener on 8080,
# the server switch, a time request from a board, and Esc ending it with 0.
set -euo pipefail
program="$1"
for tool in Xvfb xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

display=":$((90 + RANDOM % 9))$((RANDOM % 10))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
cleanup() { kill "$xvfb" 2>/dev/null || true; [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

unset QT_QPA_PLATFORM
"$program" >"$work/out" 2>&1 &
app=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name 'tervik' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window"; cat "$work/out"; exit 1; }
sleep 0.5

geometry=$(xwininfo -id "$window")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
name=$(xdotool getwindowname "$window")
echo "window: $width x $height at $x,$y: $name"
[ "$width" = 827 ] && [ "$height" = 454 ] || { echo "FAIL: size"; exit 1; }
# Centred for the size at creation, 945 x 454.
[ "$x" = $(((1280 - 945) / 2)) ] && [ "$y" = $(((800 - 454) / 2)) ] || { echo "FAIL: position"; exit 1; }
[ "$name" = "电子信息板|服务器--tervik" ] || { echo "FAIL: caption"; exit 1; }

# Switch the server on: the button "启动服务器" at (192, 32) in the window.
xdotool mousemove --window "$window" 240 44 click 1
sleep 0.3
python3 - <<'PY'
import socket, sys, time
s = socket.create_connection(("127.0.0.1", 8080), timeout=3)
time.sleep(0.2)
s.sendall(b"xxgettimexx")
reply = b""
deadline = time.time() + 3
while len(reply) < 24 and time.time() < deadline:
    reply += s.recv(64)
print("reply:", reply)
ok = len(reply) == 24 and reply.startswith(b"Date:") and reply.endswith(b"END\r\n") and reply[5:19].isdigit()
sys.exit(0 if ok else 1)
PY

xdotool mousemove --window "$window" 600 100 key Escape
code=0
wait "$app" || code=$?
app=""
echo "exit code: $code"
[ "$code" = 0 ] || { echo "FAIL: exit code"; cat "$work/out"; exit 1; }
echo "PASS"
