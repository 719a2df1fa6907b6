#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless).
#   scripts/test.sh                    in build/
#   SANITIZE=address scripts/test.sh   AddressSanitizer + UBSan, in build-asan/
#   SANITIZE=thread scripts/test.sh    ThreadSanitizer, in build-tsan/
# The sanitizer builds leave out the benchmarks; any report from the
# project's own code fails the test it happens in.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${SANITIZE:-}" in
  "") build=build; options=() ;;
  address) build=build-asan; options=(-DBOARD_SERVER_SANITIZE=address -DBOARD_SERVER_BENCH=OFF) ;;
  thread) build=build-tsan; options=(-DBOARD_SERVER_SANITIZE=thread -DBOARD_SERVER_BENCH=OFF) ;;
  *) echo "SANITIZE is address or thread, not '$SANITIZE'" >&2; exit 2 ;;
esac
scripts/install_deps.sh
BUILD_DIR=$build scripts/build.sh "${options[@]}"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
