#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# the tests, one short run of the benchmarks, the sanitizer build of the
# tests and a bounded run of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${TRAKVOLT_FUZZ_SECONDS:-15}
export ALSOFT_DRIVERS=null
export XDG_DATA_HOME=$(mktemp -d)
summary=$(mktemp)
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")

"$root/tools/install-deps.sh"

run_ctest() { # label build-dir
  local log
  log=$(mktemp)
  set +e
  "${xvfb[@]}" ctest --test-dir "$2" --output-on-failure -j"$jobs" --timeout 300 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1 || true)
  local failed total
  failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  echo "$1 ${total:-0} ${failed:-0} $rc" >>"$summary"
  return "$rc"
}

status=0
echo "== build"
"$root/tools/build.sh" "$root/build"
if [ -x "$root/build/tools/make_media" ]; then
  "$root/build/tools/make_media" "$root/media"
fi
echo "== tests"
run_ctest tests "$root/build" || status=1

if [ -x "$root/build/bench/trakvolt_bench" ]; then
  echo "== benchmarks (one short run)"
  "${xvfb[@]}" "$root/build/bench/trakvolt_bench" --benchmark_min_time=0.01 || status=1
fi

echo "== sanitizer build of the tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$root/tools/build.sh" "$root/build-asan" -DTRAKVOLT_SANITIZE=ON -DTRAKVOLT_BENCH=OFF
run_ctest sanitizer-tests "$root/build-asan" || status=1

echo "== fuzz targets (${fuzz_seconds}s each)"
CC=clang CXX=clang++ "$root/tools/build.sh" "$root/build-fuzz" -DTRAKVOLT_FUZZ=ON -DTRAKVOLT_TESTS=OFF -DTRAKVOLT_BENCH=OFF
fuzz_total=0; fuzz_failed=0
for target in "$root"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/${name#fuzz_}" ] && seeds=("$root/fuzz/seeds/${name#fuzz_}")
  fuzz_total=$((fuzz_total + 1))
  if ! "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -print_final_stats=0 "$corpus" "${seeds[@]}" >"$corpus.log" 2>&1; then
    echo "fuzz target $name failed:"; tail -n 40 "$corpus.log"
    fuzz_failed=$((fuzz_failed + 1)); status=1
  else
    echo "fuzz target $name: $(grep -c '' "$corpus.log") log lines, no crash"
  fi
done
echo "fuzz $fuzz_total $fuzz_failed 0" >>"$summary"

passed=0; failed=0
while read -r label total fails rc; do
  echo "  $label: $total run, $fails failed (exit $rc)"
  passed=$((passed + total - fails)); failed=$((failed + fails))
  [ "$rc" = 0 ] || [ "$fails" != 0 ] || failed=$((failed + 1))
done <"$summary"
echo "$passed passed, $failed failed"
exit "$status"
