#!/usr/bin/env bash
# Builds the fuzz entry of the GMF library and runs it over its corpus (fuzz/corpus): the libFuzzer
# target gmf_fuzz built by Clang in build-fuzz/ when the machine's Clang has libFuzzer, else the
# replay driver gmf_replay built by the default compiler in the Release build folder (first argument,
# default build/). Every corpus file runs once; a crash or a sanitizer report fails the stage.
#   scripts/fuzz.sh [BUILD_DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-$(nproc)}
corpus=$PWD/fuzz/corpus
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' \
  >"$probe/probe.cpp"
if command -v clang++ >/dev/null 2>&1 && clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  gen=""
  [ -f build-fuzz/CMakeCache.txt ] || ! command -v ninja >/dev/null 2>&1 || gen="-G Ninja"
  # shellcheck disable=SC2086
  CC=clang CXX=clang++ cmake -S . -B build-fuzz $gen -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVARDO_BENCH=OFF
  cmake --build build-fuzz -j "$jobs" --target gmf_fuzz
  # -runs=0 with a corpus folder: each file of the corpus runs once, nothing new is generated.
  (cd "$probe" && "$OLDPWD/build-fuzz/fuzz/gmf_fuzz" -runs=0 "$corpus")
else
  echo "fuzz: no libFuzzer with this toolchain, the replay driver runs the corpus"
  cmake --build "$build" -j "$jobs" --target gmf_replay
  (cd "$probe" && "$OLDPWD/$build/fuzz/gmf_replay" "$corpus")
fi
