#!/usr/bin/env bash
# The real program on a virtual display: its window, its listener on 8080,
# the server switch, a time request from a board, and Esc ending it with 0.
set -euo pipefail
program="$1"
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool xwininfo python3
start_display
start_program "$program"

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
# The switch takes effect when the program gets to the click: until then a
# request is ignored, so it is asked again every half second.
s = socket.create_connection(("127.0.0.1", 8080), timeout=0.5)
reply = b""
deadline = time.time() + 10
while len(reply) < 24 and time.time() < deadline:
    if not reply:
        s.sendall(b"xxgettimexx")
    try:
        reply += s.recv(64)
    except socket.timeout:
        pass
print("reply:", reply[:24])
ok = len(reply) >= 24 and reply.startswith(b"Date:") and reply[19:24] == b"END\r\n" and reply[5:19].isdigit()
sys.exit(0 if ok else 1)
PY

xdotool mousemove --window "$window" 600 100 key Escape
code=0
wait "$app" || code=$?
app=""
echo "exit code: $code"
[ "$code" = 0 ] || { echo "FAIL: exit code"; cat "$work/out"; exit 1; }
echo "PASS"
