#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time (default 60 seconds, or the first argument), starting from the seeds
# in tests/fuzz/seeds/<target>/ (kept in the repository) and the corpus of earlier runs in
# build-fuzz/corpus/<target>/ (new inputs go there). Exits non-zero when a target finds a crash or
# a sanitizer report. .ci/run runs it for a few seconds a target; VESKAR_FUZZ_JOBS bounds the
# build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
command -v clang++ >/dev/null || { echo "clang++ is needed: tools/install-deps --fuzz"; exit 2; }
# Debian's clang 14 leaves the sized operator delete (which the library's tuple storage calls) off in
# C++17 unless asked; GCC has it on.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsized-deallocation \
  -DVESKAR_SANITIZE=address,undefined -DVESKAR_FUZZ=ON -DVESKAR_BUILD_TESTS=OFF -DVESKAR_BUILD_BENCH=OFF -DVESKAR_BUILD_EXAMPLES=OFF
cmake --build build-fuzz ${VESKAR_FUZZ_JOBS:+-j "$VESKAR_FUZZ_JOBS"}
status=0
ran=0
# An input that fails is written to build-fuzz/findings/, not into the source tree.
mkdir -p build-fuzz/findings
for target in build-fuzz/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  ran=$((ran + 1))
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  seeds=tests/fuzz/seeds/$name
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 \
       -artifact_prefix="build-fuzz/findings/$name-" "${dirs[@]}"; then
    echo "FINDING in $name"
    status=1
  fi
done
if [ "$ran" -eq 0 ]; then
  echo "no fuzz target was built"
  exit 1
fi
exit $status
