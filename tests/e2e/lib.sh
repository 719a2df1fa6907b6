# Shared by the end-to-end scripts: a virtual display of our own, the real
# program on it, and clean-up of everything they started.
#
#   source "$(dirname "$0")/lib.sh"
#   require_tools Xvfb xdotool ...
#   start_display          # sets DISPLAY, xvfb (its pid) and work (a temporary folder)
#   start_program PROGRAM  # sets app and window; the output goes to $work/out
#   start_board NAME ARGS  # a scripted board ($emulator); sets board
#   end_board NAME         # waits for it to end by itself
#
# On exit every background job of the script (boards, the program, the
# display) is ended and the temporary folder removed.

require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
  done
}

cleanup() {
  local jobs
  jobs=$(jobs -p)
  # Under set -e: a job that has ended meanwhile must not fail the script.
  [ -n "$jobs" ] && { kill $jobs 2>/dev/null || true; }
  [ -n "${work:-}" ] && rm -rf "$work"
  return 0
}

fail() {
  echo "FAIL: $*"
  echo "--- program output"
  cat "$work/out" 2>/dev/null || true
  exit 1
}

# A display of our own. Xvfb picks a free number itself and writes it to
# the descriptor given by -displayfd once it accepts clients, so the number
# it prints is ready; -noreset keeps it up when its last client leaves (the
# program would otherwise connect into the reset). If it does not come up,
# the script ends with Xvfb's own output.
start_display() {
  work=$(mktemp -d)
  trap cleanup EXIT
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  local number=""
  for _ in $(seq 100); do
    # The number is complete once its line break is there.
    if [ "$(wc -l <"$work/display")" -ge 1 ]; then
      number=$(head -n 1 "$work/display")
      break
    fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "FAIL: the virtual display did not come up"
    echo "--- Xvfb output"
    cat "$work/xvfb.log"
    exit 1
  fi
  export DISPLAY=":$number"
}

start_program() {
  unset QT_QPA_PLATFORM
  "$1" >"$work/out" 2>&1 &
  app=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name 'tervik' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window"
  sleep 0.5
}

# A board: starts $emulator (the scripted board) with the given arguments and
# waits until it has connected and said hello. Its report goes to
# $work/<name>; its pid is in $board.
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
  sleep 0.3  # the program takes the hello: this board is the current client
}

# Waits for the board NAME started last to end by itself, with code 0.
end_board() {
  local name="$1" code=0
  wait "$board" || code=$?
  board=""
  [ "$code" = 0 ] || { cat "$work/$name.log"; fail "board $name: exit code $code"; }
}

# Waits up to $1 ms, counted from $2 (${EPOCHREALTIME/./}), for the program
# to be gone (a zombie or reaped). Sets end_code (its exit code, or
# "running") and took_ms.
await_program_end() {
  local limit_ms=$1 start=$2 state
  end_code=running
  while (( ${EPOCHREALTIME/./} - start < limit_ms * 1000 )); do
    state=""
    { read -r _ _ state _ <"/proc/$app/stat"; } 2>/dev/null || true
    if [ -z "$state" ] || [ "$state" = Z ]; then
      end_code=0
      wait "$app" || end_code=$?
      app=""
      break
    fi
    sleep 0.005
  done
  took_ms=$(( (${EPOCHREALTIME/./} - start) / 1000 ))
}

# Presses Esc in the window; the program must be gone within $1 ms and end
# with code 0. Prints how long it took.
esc_ends_program_within() {
  local limit_ms=$1 start=${EPOCHREALTIME/./}
  xdotool mousemove --window "$window" 600 100 key Escape
  await_program_end "$limit_ms" "$start"
  [ "$end_code" != running ] || fail "Esc did not end the program within $limit_ms ms"
  echo "Esc ended the program with code $end_code after $took_ms ms"
  [ "$end_code" = 0 ] || fail "exit code $end_code"
}
