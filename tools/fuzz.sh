#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz"), replays every kept crasher under
# fuzz/regressions/<target>/, then fuzzes each target for FUZZ_SECONDS (default 60)
# from its seeds in fuzz/corpus/<target>/. Any sanitizer report, crash, leak or hang
# fails the run; the input that caused it is left in build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-4}
targets=(value_codec driver_line asset_readers saved_records record_replay server_request)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
common=(-timeout=10 -rss_limit_mb=2048 -max_len=65536)

for t in "${targets[@]}"; do
  bin=build-fuzz/bin/fuzz_$t
  artifacts=build-fuzz/artifacts/$t
  work=build-fuzz/corpus/$t
  mkdir -p "$artifacts" "$work"
  regressions=(fuzz/regressions/"$t"/*)
  if [[ -e "${regressions[0]}" ]]; then
    echo "fuzz: $t: replaying ${#regressions[@]} kept input(s)"
    "$bin" "${common[@]}" -artifact_prefix="$artifacts/" "${regressions[@]}"
  fi
  echo "fuzz: $t: fuzzing for ${seconds} s"
  if ! "$bin" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$t"; then
    echo "fuzz: $t found a fault; the input is in $artifacts/ (keep it under fuzz/regressions/$t/)" >&2
    exit 1
  fi
done
echo "fuzz: no reports"
