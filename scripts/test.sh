#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds each tree and runs its suites: the unit,
# host-level, editor, format and web-page suites and the analysis report's checks; the unit and
# host-level suites again under AddressSanitizer and UndefinedBehaviorSanitizer, with the state
# fuzzer for a bounded time; the unit and concurrency tests under ThreadSanitizer with the
# framework's leak detector live.
# A failing build counts as a failing suite. Exits non-zero if anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/fetch-juce.sh
source scripts/lib/paths.sh

failed=()
run() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}
# Builds a tree like a suite: a failed build is reported and its tree's suites are skipped.
build() {
  local preset=$1; shift
  run "build: $preset tree" bash scripts/build.sh --preset "$preset" "$@"
  [[ " ${failed[*]} " != *" build: $preset tree "* ]]
}

release=$(build_dir_of release)
if build release; then
  run "unit, host, editor and format tests" ctest --test-dir "$release" --output-on-failure --timeout 900 -LE analysis
  # The analysis report: its measurement maths, and a short report through the built bundle.
  run "analysis report tests" ctest --test-dir "$release" --output-on-failure --timeout 900 -L analysis
fi
run "web page tests" bash -c 'cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm test'

# The C++ suites again in the clang tree with AddressSanitizer and UndefinedBehaviorSanitizer,
# which also holds the state fuzzer. Every report ends the process with an error.
asan=$(build_dir_of asan)
sanitizer_env=(
  LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp"
)
if build asan velmora_unit_tests velmora_host_tests velmora_state_fuzzer; then
  run "sanitizer unit tests" env "${sanitizer_env[@]}" ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
      ctest --test-dir "$asan" --output-on-failure --timeout 900 -L unit
  # Leak checking stays off for the host level: once the web engine has been loaded into the
  # process (it stays loaded for good), LeakSanitizer's thread tracer trips over its threads.
  run "sanitizer host tests" env "${sanitizer_env[@]}" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
      ctest --test-dir "$asan" --output-on-failure --timeout 900 -L host
  run "state fuzzer" bash scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-60}"
fi

# Data races and leaks: a Debug tree built with ThreadSanitizer, so that the framework's own leak
# detector and assertions are live as well (a test whose output reports a leaked object fails).
# It runs the unit suite and every test that works the plug-in from several threads at once:
# automation and state restores through the bundle while audio runs, and the editor reopened
# while audio runs and the host automates.
tsan=$(build_dir_of tsan)
# A report does not stop the process, so that one in the web view's helper cannot pass for a page
# that failed to show; every report fails its test all the same.
tsan_env=(TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp")
if build tsan velmora_unit_tests velmora_host_tests velmora_editor_tests leak_detector_canary; then
  run "thread sanitizer and leak detector: unit tests" env "${tsan_env[@]}" \
      ctest --test-dir "$tsan" --output-on-failure --timeout 900 -L 'unit|canary'
  run "thread sanitizer and leak detector: concurrency through the bundle" env "${tsan_env[@]}" \
      ctest --test-dir "$tsan" --output-on-failure --timeout 900 -R '^(HostConcurrency|EditorLifecycle)\.'
fi

if ((${#failed[@]})); then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
