# Shared by the end-to-end scripts: a virtual display of our own, the real
# program on it, and clean-up of everything they started.
#
#   source "$(dirname "$0")/lib.sh"
#   require_tools Xvfb xdotool ...
#   start_display          # sets DISPLAY, xvfb (its pid) and work (a temporary folder)
#   start_program PROGRAM  # sets app and window; the output goes to $work/out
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
  [ -n "$jobs" ] && kill $jobs 2>/dev/null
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

# Presses Esc in the window; the program must be gone (a zombie or reaped)
# within $1 ms and end with code 0. Prints how long it took.
esc_ends_program_within() {
  local limit_ms=$1 start code=running state took_ms
  start=${EPOCHREALTIME/./}
  xdotool mousemove --window "$window" 600 100 key Escape
  while (( ${EPOCHREALTIME/./} - start < limit_ms * 1000 )); do
    state=""
    { read -r _ _ state _ <"/proc/$app/stat"; } 2>/dev/null || true
    if [ -z "$state" ] || [ "$state" = Z ]; then
      code=0
      wait "$app" || code=$?
      break
    fi
    sleep 0.005
  done
  took_ms=$(( (${EPOCHREALTIME/./} - start) / 1000 ))
  [ "$code" != running ] || fail "Esc did not end the program within $limit_ms ms"
  app=""
  echo "Esc ended the program with code $code after $took_ms ms"
  [ "$code" = 0 ] || fail "exit code $code"
}
