#!/usr/bin/env bash
# The display goes away under the real program: idle, while a transfer waits
# for a board that never answers, and after a transfer has ended. Each time
# the program must end within 5 s by itself, not by a signal, with the code
# Qt gives up with (1), and without a sanitizer report.
#
#   display_lost_e2e.sh PROGRAM BOARD_EMULATOR
set -euo pipefail
program="$1"
emulator="$2"
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool xwininfo

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click_server_switch() { click 240 44; }  # "启动服务器" (192, 32) 104 x 24
click_send_picture() { click 245 200; }  # "发送到客户端" group (8, 96) + (173, 88), 128 x 32

# Ends the display server (it drops its connections and removes its files);
# the program must be gone within 5 s.
display_loss_ends_program() {
  local name="$1" start
  kill -0 "$app" 2>/dev/null || fail "$name: the program ended before its display"
  start=${EPOCHREALTIME/./}
  kill -TERM "$xvfb"
  await_program_end 5000 "$start"
  [ "$end_code" != running ] || fail "$name: the program still runs 5 s after its display went away"
  echo "$name: the program ended with code $end_code, $took_ms ms after its display went away"
  # A sanitizer that halts exits with 1 as well: its report tells.
  if grep -qE 'Sanitizer|runtime error:' "$work/out"; then fail "$name: sanitizer report"; fi
  (( end_code < 128 )) || fail "$name: ended by signal $((end_code - 128))"
  [ "$end_code" = 1 ] || fail "$name: exit code $end_code"
}

# Each case has a display, a program and a temporary folder of its own,
# cleaned up when its subshell ends; a failure ends the script.
(
  start_display
  start_program "$program"
  display_loss_ends_program idle
)
(
  start_display
  start_program "$program"
  click_server_switch
  sleep 0.3
  start_board silent --mode silent --seconds 30
  click_send_picture
  sleep 0.5
  kill -0 "$board" 2>/dev/null || fail "the silent board has ended"
  display_loss_ends_program "during a transfer"
  # The board ends when its connection closes with the program.
  wait "$board" || true
  board=""
  grep -q '^sends: [1-9]' "$work/silent.log" || fail "the silent board got nothing"
)
(
  start_display
  start_program "$program"
  click_server_switch
  sleep 0.3
  # The board ends 1 s after the last message, so the worker has returned.
  start_board prompt --mode ok --until-frames 65 --quiet 1000 --seconds 60
  click_send_picture
  end_board prompt
  grep -q '^row 64: [1-9]' "$work/prompt.log" || { cat "$work/prompt.log"; fail "the transfer did not end"; }
  display_loss_ends_program "after a transfer"
)
echo "PASS"
