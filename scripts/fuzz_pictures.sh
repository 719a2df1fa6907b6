#!/usr/bin/env bash
# Builds the picture decoder fuzz target with clang (libFuzzer, ASan, UBSan)
# in its own build folder and runs it.
#   scripts/fuzz_pictures.sh [seconds]      default 600
# Environment: BUILD_DIR (default build-fuzz in the project).
# The corpus grows in $BUILD_DIR/picture_corpus (seeded from the test
# pictures); a crashing input is written to $BUILD_DIR/picture_artifacts/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${BUILD_DIR:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target picture_fuzz -j"$(nproc)"

corpus=$build/picture_corpus
artifacts=$build/picture_artifacts
mkdir -p "$corpus" "$artifacts"
for f in "$root"/tests/data/pictures/* "$root"/tests/data/pictures/malformed/*; do
  case "$f" in
    *.bmp|*.jpg|*.png|*.ico|*.cur|*.gif|*.pcx) cp -n "$f" "$corpus/" ;;
  esac
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
exec "$build/picture_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
  -max_len=16384 -dict="$root/fuzz/picture.dict" -artifact_prefix="$artifacts/" \
  -print_final_stats=1 "$corpus"
