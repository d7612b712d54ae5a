#!/usr/bin/env bash
# Builds the tool and runs every test: the GoogleTest suite through ctest
# against SQLite and a throwaway PostgreSQL server of its own, then the
# Windows cross-build and its checks under wine.
#
#   scripts/test.sh
#
# Installs missing Debian packages when run as root (otherwise prints the
# apt-get line and stops). The exit status is ctest's; when every test passed
# but the Windows build or its checks failed, it is 1.
# WENDRO_SKIP_WINDOWS=1 leaves out the Windows part (for a quick local run).
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$WENDRO_ROOT"

skip_windows="${WENDRO_SKIP_WINDOWS:-0}"

cleanup() { pg_stop; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step "Debian packages"
packages=("${WENDRO_BUILD_PACKAGES[@]}" "${WENDRO_DRIVER_PACKAGES[@]}" "${WENDRO_SERVER_PACKAGES[@]}")
[[ "$skip_windows" == 1 ]] || packages+=("${WENDRO_WINDOWS_PACKAGES[@]}")
ensure_packages "${packages[@]}" || exit 1

# A step that leaves nothing to test ends the run with a summary of its own.
give_up() {
  step "Summary"
  info "$1"
  info "result:         FAILED"
  printf 'Total: 0 passed, 1 failed, 0 skipped\n'
  exit 1
}

step "Build ($(relative "$WENDRO_BUILD_DIR"), Release)"
build_native Release || give_up "build:          FAILED (its log is shown above)"

step "PostgreSQL test server"
pg_start || give_up "PostgreSQL:     the test server did not start"
export WENDRO_TEST_PG_SOCKET="$WENDRO_PG_DIR"
export WENDRO_TEST_PG_PORT="$WENDRO_PG_PORT"
export WENDRO_TEST_PG_USER="$WENDRO_PG_USER"
export WENDRO_TEST_PG_PASSWORD="$WENDRO_PG_PASSWORD"
export WENDRO_TEST_PG_REQUIRED=1

step "Tests (ctest -j$WENDRO_JOBS)"
junit="$WENDRO_BUILD_DIR/ctest-junit.xml"
rm -f "$junit"
set +e
ctest --test-dir "$WENDRO_BUILD_DIR" -j "$WENDRO_JOBS" --output-on-failure --no-tests=error \
  --output-junit "$junit" </dev/null
ctest_rc=$?
set -e

pg_stop
unset WENDRO_TEST_PG_SOCKET WENDRO_TEST_PG_PORT WENDRO_TEST_PG_USER WENDRO_TEST_PG_PASSWORD WENDRO_TEST_PG_REQUIRED

# Counts from ctest's JUnit report: tests, failures, skipped (ctest has no
# separate error count).
junit_count() {
  [[ -f "$junit" ]] || { printf '0'; return; }
  tr '\n\t' '  ' <"$junit" | grep -m1 -o "<testsuite [^>]*" | grep -o " $1=\"[0-9]*\"" | grep -o '[0-9]*' ||
    printf '0'
}
tests_total="$(junit_count tests)"
tests_failed="$(junit_count failures)"
tests_skipped="$(junit_count skipped)"
tests_passed=$((tests_total - tests_failed - tests_skipped))
# A ctest that failed without a failing test (a discovery or build problem)
# still counts as a failure.
if [[ "$ctest_rc" -ne 0 && "$tests_failed" -eq 0 ]]; then tests_failed=1; fi

windows_line="left out (WENDRO_SKIP_WINDOWS=1)"
windows_rc=0
windows_passed=0
windows_failed=0
if [[ "$skip_windows" != 1 ]]; then
  step "Windows cross-build ($(relative "$WENDRO_WINDOWS_BUILD_DIR"), mingw-w64)"
  if build_windows; then
    step "Windows checks (wine)"
    check_log="$WENDRO_WINDOWS_BUILD_DIR/windows-check.log"
    set +e
    "$WENDRO_ROOT/scripts/windows-check.sh" 2>&1 | tee "$check_log"
    windows_rc=${PIPESTATUS[0]}
    set -e
    counts="$(grep -E '^windows: [0-9]+ passed, [0-9]+ failed' "$check_log" | tail -n 1 || true)"
    if [[ -n "$counts" ]]; then
      windows_passed="$(sed -E 's/^windows: ([0-9]+) passed.*/\1/' <<<"$counts")"
      windows_failed="$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$counts")"
    fi
    [[ "$windows_rc" -eq 0 || "$windows_failed" -gt 0 ]] || windows_failed=1
    windows_line="$windows_passed passed, $windows_failed failed"
  else
    windows_rc=1
    windows_failed=1
    windows_line="cross-build FAILED"
  fi
fi

step "Summary"
info "build:          ok ($(relative "$WENDRO_BUILD_DIR")/Wendro)"
if [[ -f "$junit" ]]; then
  info "tests (ctest):  $tests_passed passed, $tests_failed failed, $tests_skipped skipped (exit status $ctest_rc)"
else
  info "tests (ctest):  no report (exit status $ctest_rc)"
fi
info "windows:        $windows_line"

rc=$ctest_rc
if [[ "$rc" -eq 0 && "$windows_rc" -ne 0 ]]; then rc=1; fi
if [[ "$rc" -eq 0 ]]; then info "result:         PASSED"; else info "result:         FAILED"; fi
printf 'Total: %d passed, %d failed, %d skipped\n' "$((tests_passed + windows_passed))" \
  "$((tests_failed + windows_failed))" "$tests_skipped"
exit "$rc"
