# Shared by the end-to-end scripts: a virtual display of our own, the real
# program on it, and clean-up of everything they started.
#
#   source "$(dirname "$0")/lib.sh"
#   require_tools Xvfb xdotool ...
#   start_display          # sets display, xvfb and work (a temporary folder)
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

# A display of our own: a number another run holds makes Xvfb give up, so
# try another one then.
start_display() {
  work=$(mktemp -d)
  trap cleanup EXIT
  for _ in 1 2 3 4 5; do
    display=":$((90 + RANDOM % 9))$((RANDOM % 10))"
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 0.5
    kill -0 "$xvfb" 2>/dev/null && break
  done
  export DISPLAY="$display"
  for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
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
