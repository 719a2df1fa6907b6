#!/usr/bin/env bash
# Installs what is missing, builds, and starts the board server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
scripts/build.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
No display found (DISPLAY and WAYLAND_DISPLAY are not set), so the window
cannot open here. Either:
  - run it on a virtual display (Xvfb is installed by this script; with
    -noreset it stays up when another client, such as xdotool, leaves):
      Xvfb :99 -noreset -screen 0 1280x800x24 &  DISPLAY=:99 build/board_server
  - or serve the window over VNC and connect a VNC viewer to port 5900:
      QT_QPA_PLATFORM=vnc:size=1280x800 build/board_server
MSG
  exit 1
fi
exec build/board_server
