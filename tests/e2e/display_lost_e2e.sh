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

# A board that connects and says hello, so that it becomes the current client.
start_board() {
  local name="$1"
  shift
  "$emulator" --port 8080 --hello "hello from $name" --out "$work/$name" "$@" >"$work/$name.log" 2>&1 &
  board=$!
  for _ in $(seq 100); do
    grep -q '^connected ' "$work/$name.log" 2>/dev/null && break
    kill -0 "$board" 2>/dev/null || break
    sleep 0.05
  done
  grep -q '^connected ' "$work/$name.log" || { cat "$work/$name.log"; fail "board $name did not connect"; }
  sleep 0.3
}

# Ends the display server (it drops its connections and removes its files);
# the program must be gone within 5 s.
display_loss_ends_program() {
  local name="$1" start code=running state took_ms
  kill -0 "$app" 2>/dev/null || fail "$name: the program ended before its display"
  start=${EPOCHREALTIME/./}
  kill -TERM "$xvfb"
  while (( ${EPOCHREALTIME/./} - start < 5000000 )); do
    state=""
    { read -r _ _ state _ <"/proc/$app/stat"; } 2>/dev/null || true
    if [ -z "$state" ] || [ "$state" = Z ]; then
      code=0
      wait "$app" || code=$?
      break
    fi
    sleep 0.01
  done
  took_ms=$(( (${EPOCHREALTIME/./} - start) / 1000 ))
  [ "$code" != running ] || fail "$name: the program still runs 5 s after its display went away"
  app=""
  echo "$name: the program ended with code $code, $took_ms ms after its display went away"
  # A sanitizer that halts exits with 1 as well: its report tells.
  if grep -qE 'Sanitizer|runtime error:' "$work/out"; then fail "$name: sanitizer report"; fi
  (( code < 128 )) || fail "$name: ended by signal $((code - 128))"
  [ "$code" = 1 ] || fail "$name: exit code $code"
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
  code=0
  wait "$board" || code=$?
  board=""
  [ "$code" = 0 ] || { cat "$work/prompt.log"; fail "board prompt: exit code $code"; }
  grep -q '^row 64: [1-9]' "$work/prompt.log" || { cat "$work/prompt.log"; fail "the transfer did not end"; }
  display_loss_ends_program "after a transfer"
)
echo "PASS"
