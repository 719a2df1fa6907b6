#!/usr/bin/env bash
# The real program under overload, on a virtual display: 300 boards each ask
# for the time every 0.3 s, far more than the 10 ms pause before each reply
# allows. The window's own input still gets its turn: a click on the server
# switch takes effect at once (the replies stop), and Esc ends the program
# with code 0. Prints the figures; fails when Esc takes more than 2 s.
set -euo pipefail
program="$1"
boards="${2:-300}"
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool xwininfo python3
start_display
start_program "$program"

# The server switch "启动服务器" at (192, 32), 104 x 24.
switch() { xdotool mousemove --window "$window" 240 44 click 1; }
switch
sleep 0.3

# The boards: each sends "GetTime" every 0.3 s and notes the wall-clock time
# of every reply it gets, one line per reply in $work/replies.
python3 - "$boards" "$work/replies" "$work/ready" <<'PY' &
import selectors, socket, sys, time
count, replies_path, ready_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
sel = selectors.DefaultSelector()
socks = []
for i in range(count):
    s = socket.create_connection(("127.0.0.1", 8080), timeout=5)
    s.setblocking(False)
    sel.register(s, selectors.EVENT_READ)
    socks.append(s)
open(ready_path, "w").close()
out = open(replies_path, "w", buffering=1)
period = 0.3
start = time.monotonic()
due = [start + period * i / count for i in range(count)]
alive = count
while alive:
    now = time.monotonic()
    for i, s in enumerate(socks):
        if s is not None and now >= due[i]:
            try:
                s.send(b"GetTime")
            except (BlockingIOError, OSError):
                pass
            due[i] += period
    for key, _ in sel.select(timeout=0.005):
        try:
            data = key.fileobj.recv(65536)
        except (BlockingIOError, InterruptedError):
            continue
        except OSError:
            data = b""
        if not data:
            sel.unregister(key.fileobj)
            socks[socks.index(key.fileobj)] = None
            alive -= 1
            continue
        for _ in range(data.count(b"END\r\n")):
            out.write("%.6f\n" % time.time())
PY
load=$!
for _ in $(seq 100); do [ -f "$work/ready" ] && break; sleep 0.1; done
[ -f "$work/ready" ] || { echo "FAIL: the boards did not connect"; exit 1; }

sleep 4  # the backlog builds up
replies_before=$(wc -l <"$work/replies")
echo "$boards boards; replies in the first 4 s: $replies_before"

# A click on the switch turns the server off: replies stop once it is handled.
clicked=$(date +%s.%N)
switch
sleep 1.5
last=$(tail -1 "$work/replies")
python3 -c "print('replies went on for %.0f ms after the click' % (max(0.0, $last - $clicked) * 1000))"
switch  # on again: the overload resumes
sleep 2

esc_ends_program_within 2000
echo "PASS"
