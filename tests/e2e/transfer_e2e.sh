#!/usr/bin/env bash
# The picture transfer end to end: the real program on a virtual display and a
# scripted board on loopback. Typed text and then a chosen picture go to the
# board: "ST", rows 1 to 64 with the resends of a prompt board (81 sends), the
# decoded picture equal to the panel's client area on screen moved up-left by
# one pixel. Then "中断发送" during the frames stops the sending, and Esc
# during a transfer to a silent board ends the program with 0 within 1 s.
#
#   transfer_e2e.sh PROGRAM BOARD_EMULATOR WINDOW_GRAB
set -euo pipefail
program="$1"
emulator="$2"
grab="$3"
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool xwininfo python3
start_display
start_program "$program"
now_us() { date +%s%6N; }
geometry=$(xwininfo -id "$window")
win_x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
win_y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")

# Places in window client coordinates, from the form: a control inside a group
# box stands at its offset from the group box's top-left corner.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click_server_switch() { click 240 44; }      # "启动服务器" (192, 32) 104 x 24
click_send_picture() { click 245 200; }      # "发送到客户端" group (8, 96) + (173, 88), 128 x 32
click_abort() { click 245 243; }             # "中断发送" (181, 227) 128 x 32
click_select_picture() { click 88 292; }     # "选择图片" group + (16, 180), 128 x 32
click_clear_preview() { click 120 247; }     # "清空OLED界面" group + (72, 139), 80 x 24
click_text_box() { click 150 376; }          # the text box under the panel: group + (8, 256), 296 x 48
park_pointer() { xdotool mousemove --window "$window" 600 440; }
# The preview panel: group (8, 96) + group (8, 50) + (16, 19): outer 128 x 64
# at (32, 165); its client area, 126 x 62, one pixel inside.
client_x=$((win_x + 33))
client_y=$((win_y + 166))

# The messages in order: "ST", then rows 1 to 64, each once or resent once
# right away on every fourth turn of the waits. With a prompt board every wait
# takes one turn, so rows 2, 6, ..., 62 go twice; on a loaded machine a
# reply may land a turn later, which moves the following resends (the exact
# schedule is checked in-process by transfer_test). Then the decoded picture
# equal to the client area on screen moved up-left by one.
check_picture_transfer() {
  local name="$1"
  "$grab" "$client_x" "$client_y" 126 62 "$work/$name.ppm" || fail "$name: no screen grab"
  python3 - "$work/$name" <<'PY' || fail "$1: picture transfer"
import sys
base = sys.argv[1]
lines = open(base + ".txt", encoding="ascii").read().splitlines()
messages = [line.split(" ", 1)[1] for line in lines]
expected = ["ST\\r\\n"]
order = [0]
for row in range(1, 65):
    order += [row] * (2 if row % 4 == 2 else 1)
log = open(base + ".log").read()
got = [int(v) for v in log.split("order:", 1)[1].split("\n", 1)[0].split()]
print("sends:", len(got))
ok = True
if got != order:
    # The gaps show which reply wait took a turn more than a prompt board
    # gives.
    times = [int(line.split(" ", 1)[0]) for line in lines]
    print("schedule moved; message (ms since the previous):",
          " ".join("%d(%.1f)" % (r, (t - p) / 1000) for r, t, p in zip(got[1:], times[1:], times)))
    rows = got[1:]
    copies = {row: rows.count(row) for row in range(1, 65)}
    twice = sum(1 for n in copies.values() if n == 2)
    # One resend every fourth turn: 16 with one turn a wait, a few more
    # where waits took longer; each row goes at most twice.
    if got[:1] != [0] or sorted(rows) != rows or set(copies.values()) - {1, 2} or not 14 <= twice <= 24:
        print("not a resend every fourth turn: %d rows twice, copies %s" % (twice, sorted(set(copies.values()))))
        ok = False
for m in messages[1:]:
    if not (len(m) == 4 + 2 + 32 + 5 and m.startswith("BMP-") and m.endswith("S\\r\\n")
            and all(c in "0123456789ABCDEF" for c in m[6:38])):
        print("malformed frame:", m)
        ok = False
if messages[:1] != expected:
    print("first message:", messages[:1])
    ok = False
if "partial bytes: 0" not in log:
    print("bytes after the last message")
    ok = False

pbm = open(base + ".pbm").read().split()
assert pbm[:3] == ["P1", "128", "64"], pbm[:3]
bits = pbm[3:]
board = [[bits[y * 128 + x] == "1" for x in range(128)] for y in range(64)]

data = open(base + ".ppm", "rb").read()
head = data.split(b"\n", 3)
assert head[0] == b"P6" and head[1] == b"126 62" and head[2] == b"255", head[:3]
pixels = head[3]
def client_lit(x, y):
    i = (y * 126 + x) * 3
    return pixels[i:i + 3] != b"\xff\xff\xff"

wrong = []
lit = 0
for y in range(1, 65):
    for x in range(1, 129):
        expect = client_lit(x, y) if x <= 125 and y <= 61 else False
        have = board[y - 1][x - 1]
        lit += have
        if have != expect:
            wrong.append((x, y, have, expect))
print("lit board pixels:", lit, "differing:", len(wrong))
if wrong:
    print("first differences (column, row, board, screen):", wrong[:10])
    for y in range(64):
        print("".join("#" if board[y][x] else "." for x in range(128)))
    ok = False
if lit < 20:
    print("hardly anything lit: the preview did not reach the board")
    ok = False
if base.endswith("/picture"):
    # The whole of the chosen file is on the panel: its red block and its
    # nearly white block, less the ten pixels of a diagonal crossing each.
    colours = [pixels[i:i + 3] for i in range(0, len(pixels), 3)]
    red, nearly_white = colours.count(b"\xff\x00\x00"), colours.count(b"\xfe\xff\xff")
    print("red pixels:", red, "nearly white pixels:", nearly_white)
    if red != 190 or nearly_white != 290:
        ok = False
sys.exit(0 if ok else 1)
PY
  echo "$name: PASS"
}

click_server_switch
sleep 0.3

# 1. Typed text. The board answers 3 ms after each message: after the
# program's first look at the reply, before its next one 10 ms later, as the
# prompt board of the resend schedule does.
click_text_box
xdotool type --delay 30 "Board 42"
xdotool key Return
xdotool type --delay 30 "#@%&"
park_pointer
sleep 0.5
start_board text --mode ok_after:3 --until-frames 81 --quiet 1000 --seconds 30
click_send_picture
park_pointer
end_board text
check_picture_transfer text

# 2. A picture through "选择图片": a 100 x 50 PNG with black strokes,
# colours and a nearly white block, centred in the panel.
python3 - "$work/picture.png" <<'PY'
import struct, sys, zlib
w, h = 100, 50
rows = []
for y in range(h):
    row = bytearray()
    for x in range(w):
        if x == y or x == w - 1 - y or y == 0 or x == 0:
            p = (0, 0, 0)
        elif 10 <= x < 30 and 10 <= y < 20:
            p = (255, 0, 0)
        elif 60 <= x < 80 and 30 <= y < 45:
            p = (254, 255, 255)  # not exactly white: lit
        elif (x // 5 + y // 5) % 7 == 0:
            p = (0, 128, 255)
        else:
            p = (255, 255, 255)
        row += bytes(p)
    rows.append(b"\x00" + bytes(row))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
click_clear_preview
sleep 0.3
click_select_picture
sleep 1
dialog=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -v "^$window\$" | tail -1 || true)
[ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool type --delay 20 "$work/picture.png"
xdotool key Return
sleep 0.8
park_pointer
start_board picture --mode ok_after:3 --until-frames 81 --quiet 1000 --seconds 30
click_send_picture
park_pointer
end_board picture
check_picture_transfer picture

# 3. "中断发送" during the frames: nothing more comes after it.
start_board abort --mode ok_after:30 --seconds 4
click_send_picture
sleep 0.4
before=$(now_us)
click_abort
after=$(now_us)
park_pointer
end_board abort
python3 - "$work/abort.txt" "$before" "$after" <<'PY' || fail "abort"
import sys
times = [int(line.split(" ", 1)[0]) for line in open(sys.argv[1]).read().splitlines()]
before, after = int(sys.argv[2]), int(sys.argv[3])
sent_before = sum(t < before for t in times)
late = [t - after for t in times if t > after + 200000]
print("abort: %d sends before the press, %d in all, the last %.1f ms after it" %
      (sent_before, len(times), (max(times) - after) / 1000))
ok = sent_before >= 3 and len(times) < 81 and not late
sys.exit(0 if ok else 1)
PY
echo "abort: PASS"

# 4. Esc while a transfer waits for a silent board: exit code 0 within 1 s.
start_board silent --mode silent --seconds 5
click_send_picture
sleep 0.5
esc_ends_program_within 1000
end_board silent
grep -q '^sends: [1-9]' "$work/silent.log" || fail "the silent board got nothing"
echo "PASS"
