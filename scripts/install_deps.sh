#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need,
# only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libgif-dev
  libgtest-dev libbenchmark-dev
  fonts-arphic-uming fonts-dejavu-core
  xvfb xauth x11-utils xdotool python3 iproute2
)
# Optional extras: FUZZ=1 adds clang's fuzzer runtime, GUI_TOOLS=1 the
# tool to take screenshots of the window, SANITIZE=address|thread gcc's
# sanitizer runtimes (normally there already, as gcc depends on them).
if [ "${FUZZ:-0}" = 1 ]; then packages+=(clang libclang-rt-14-dev); fi
if [ -n "${SANITIZE:-}" ]; then packages+=(libasan8 libubsan1 libtsan2); fi
if [ "${GUI_TOOLS:-0}" = 1 ]; then packages+=(imagemagick); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # sudo drops the environment: the setting goes through env. Another
  # apt-get (an automatic update) may hold the lock for a while: wait for it.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
