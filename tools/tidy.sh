#!/usr/bin/env bash
# clang-tidy (the checks of .clang-tidy, warnings as errors) on our own sources, in parallel,
# from the compile commands of a configured build folder (default: build).
# The test runners' precompiled header is g++'s, which clang cannot read: the copy of the
# compile commands given to clang-tidy drops it (every test file includes what it uses).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-6}
[[ -f "$build/compile_commands.json" ]] || { echo "tidy: no $build/compile_commands.json (configure first)" >&2; exit 1; }
tidy_dir="$build/tidy"
mkdir -p "$tidy_dir"
sed -E 's# -Winvalid-pch -include [^ ]*cmake_pch\.hxx##' "$build/compile_commands.json" >"$tidy_dir/compile_commands.json"
run-clang-tidy -p "$tidy_dir" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
  "$(pwd)/(engine|game|server|tests|bench|tools|fuzz)/" >"$tidy_dir/report.txt" 2>&1 || status=$?
if [[ ${status:-0} -ne 0 ]] || grep -q 'error:' "$tidy_dir/report.txt"; then
  grep -E -A3 'error:' "$tidy_dir/report.txt" >&2 || cat "$tidy_dir/report.txt" >&2
  echo "tidy: findings above (whole report: $tidy_dir/report.txt)" >&2
  exit 1
fi
echo "tidy: no findings"
