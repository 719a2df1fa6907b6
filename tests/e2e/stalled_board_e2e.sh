#!/usr/bin/env bash
# A board that stops reading must not freeze the real program: on a virtual
# display, a board with a 1 KB receive buffer that never reads is sent a long
# text with "发送" again and again until its connection is full (and the
# server's queue for it too); another board's "GetTime" is then answered
# within 2 s, and Esc still ends the program with code 0 within 2 s.
set -euo pipefail
program="$1"
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool xwininfo python3 ss
start_display
start_program "$program"

# The server switch "启动服务器" at (192, 32), 104 x 24.
xdotool mousemove --window "$window" 240 44 click 1
sleep 0.3

# The stalled board: connects (and so becomes the target of "发送"), never reads.
python3 - "$work/port" <<'PY' &
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
s.connect(("127.0.0.1", 8080))
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
time.sleep(600)
PY
stalled=$!
for _ in $(seq 50); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || { echo "FAIL: the stalled board did not connect"; exit 1; }
board_port=$(cat "$work/port")
sleep 0.3

# Bytes the program's socket holds for the stalled board, not yet taken.
send_queue() {
  ss -tnH state established "( sport = :8080 and dport = :$board_port )" | awk '{print $2; exit}'
}

# A long text in the send box (the test group at (328, 8); the box at (16, 344)
# in it, 408 x 48; the button "发送" at (432, 344), 48 x 48).
text=$(python3 -c 'print("".join("%09d," % i for i in range(400)))')
xdotool mousemove --window "$window" 548 376 click 1
xdotool type --delay 0 "$text"
sleep 0.3

# "发送" until the socket stops taking more, then as many again as fill the
# server's queue (1 MiB) several times over.
previous=-1
full=0
clicks=0
for _ in $(seq 400); do
  xdotool mousemove --window "$window" 784 376 click --repeat 20 --delay 5 1
  clicks=$((clicks + 20))
  sleep 0.2
  now=$(send_queue)
  now=${now:-0}
  if [ "$now" -gt 0 ] && [ "$now" = "$previous" ]; then full=$((full + 1)); else full=0; fi
  previous=$now
  [ "$full" -ge 3 ] && break
done
[ "$full" -ge 3 ] || { echo "FAIL: the connection never filled (send queue $previous)"; exit 1; }
echo "connection full after $clicks clicks: $previous bytes in the socket"
xdotool mousemove --window "$window" 784 376 click --repeat 300 --delay 2 1
echo "then 300 more clicks"

# Another board asks for the time.
python3 - <<'PY'
import socket, sys, time
s = socket.create_connection(("127.0.0.1", 8080), timeout=3)
time.sleep(0.2)
start = time.time()
s.sendall(b"GetTime")
reply = b""
s.settimeout(0.1)
while len(reply) < 24 and time.time() - start < 2:
    try:
        part = s.recv(64)
    except socket.timeout:
        continue
    if not part:
        break
    reply += part
took = time.time() - start
print("other board's reply: %r after %.3f s" % (reply, took))
ok = len(reply) == 24 and reply.startswith(b"Date:") and reply.endswith(b"END\r\n")
sys.exit(0 if ok else 1)
PY

esc_ends_program_within 2000
echo "PASS"
