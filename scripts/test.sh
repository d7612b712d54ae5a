#!/usr/bin/env bash
# Builds the tool and runs every check:
#  - the GoogleTest suite through ctest against SQLite, a throwaway
#    PostgreSQL server of its own and two throwaway MariaDB servers (a source
#    and a target);
#  - the same suite built with clang, AddressSanitizer and
#    UndefinedBehaviorSanitizer (build-asan/), against the same server: any
#    sanitizer report, also from a child process, fails the run;
#  - whole runs of the built tool under valgrind (memcheck) on a sample
#    installation on each backend, each run twice (the second finds the
#    target filled): any invalid access or leak fails the run;
#  - the fault matrix (scripts/faults.sh): the target server killed at a
#    chosen row of each import phase and of the read-back, on PostgreSQL and
#    MariaDB, then a second run; each cell is one check;
#  - the libFuzzer targets of fuzz/ (build-fuzz/), each for
#    WENDRO_FUZZ_SECONDS seconds (default 60): a crash, leak or timeout fails
#    the run, and the crashing input is kept in build-fuzz/artifacts/;
#  - the Windows cross-builds, 64-bit and 32-bit, and their checks under
#    wine (each in a prefix of its own).
#
#   scripts/test.sh
#
# Installs missing Debian packages when run as root (otherwise prints the
# apt-get line and stops). The exit status is ctest's; when every test passed
# but another part failed, it is 1.
# For a quick local run, parts can be left out: WENDRO_SKIP_SANITIZERS=1,
# WENDRO_SKIP_VALGRIND=1, WENDRO_SKIP_FAULTS=1, WENDRO_SKIP_FUZZ=1 (or WENDRO_FUZZ_SECONDS=0),
# WENDRO_SKIP_WINDOWS=1 (both Windows builds), WENDRO_SKIP_WINDOWS32=1 (the
# 32-bit one). WENDRO_JOBS sets the parallel build and test jobs
# (default: the number of cores); WENDRO_CTEST_ARGS passes further options to
# ctest (for example "-R ServerFaults" for a subset; the sanitizer run takes
# them too). scripts/fuzz.sh fuzzes for longer.
set -euo pipefail

# Every build of the checks treats the compiler's warnings as errors
# (WENDRO_WERROR=0 leaves them warnings).
export WENDRO_WERROR="${WENDRO_WERROR:-1}"
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=scripts/faults.sh
source "$(dirname "${BASH_SOURCE[0]}")/faults.sh"
cd "$WENDRO_ROOT"

skip_windows="${WENDRO_SKIP_WINDOWS:-0}"
skip_windows32="${WENDRO_SKIP_WINDOWS32:-$skip_windows}"
skip_sanitizers="${WENDRO_SKIP_SANITIZERS:-0}"
skip_valgrind="${WENDRO_SKIP_VALGRIND:-0}"
skip_faults="${WENDRO_SKIP_FAULTS:-0}"
skip_fuzz="${WENDRO_SKIP_FUZZ:-0}"
fuzz_seconds="${WENDRO_FUZZ_SECONDS:-60}"
[[ "$fuzz_seconds" =~ ^[0-9]+$ ]] || { fail "WENDRO_FUZZ_SECONDS must be a number of seconds"; exit 1; }
[[ "$fuzz_seconds" -gt 0 ]] || skip_fuzz=1

# Sanitizer reports, sample installations and fuzzing runs.
work="$(mktemp -d /tmp/wendro-checks.XXXXXX)"

# shellcheck disable=SC2317  # called by the trap
cleanup() {
  pg_stop
  mariadb_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step "Debian packages"
packages=("${WENDRO_BUILD_PACKAGES[@]}" "${WENDRO_DRIVER_PACKAGES[@]}" "${WENDRO_SERVER_PACKAGES[@]}")
[[ "$skip_sanitizers" == 1 && "$skip_fuzz" == 1 ]] || packages+=("${WENDRO_CLANG_PACKAGES[@]}")
[[ "$skip_valgrind" == 1 ]] || packages+=("${WENDRO_VALGRIND_PACKAGES[@]}")
[[ "$skip_faults" == 1 ]] || packages+=("${FAULT_PACKAGES[@]}")
[[ "$skip_windows" == 1 ]] || packages+=("${WENDRO_WINDOWS_PACKAGES[@]}")
if [[ "$skip_windows32" != 1 ]]; then
  ensure_architecture i386 || exit 1
  packages+=("${WENDRO_WINDOWS32_PACKAGES[@]}")
fi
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

# A failed sanitizer or fuzz build fails its part; the other parts still run.
asan_built=0
if [[ "$skip_sanitizers" != 1 ]]; then
  step "Sanitizer build ($(relative "$WENDRO_ASAN_BUILD_DIR"), clang, ASan + UBSan)"
  build_sanitized && asan_built=1
fi
fuzz_built=0
if [[ "$skip_fuzz" != 1 ]]; then
  step "Fuzz build ($(relative "$WENDRO_FUZZ_BUILD_DIR"), clang, libFuzzer + ASan + UBSan)"
  build_fuzz && fuzz_built=1
fi

step "PostgreSQL test server"
pg_start || give_up "PostgreSQL:     the test server did not start"
export WENDRO_TEST_PG_SOCKET="$WENDRO_PG_DIR"
export WENDRO_TEST_PG_PORT="$WENDRO_PG_PORT"
export WENDRO_TEST_PG_USER="$WENDRO_PG_USER"
export WENDRO_TEST_PG_PASSWORD="$WENDRO_PG_PASSWORD"
export WENDRO_TEST_PG_REQUIRED=1

step "MariaDB test servers"
mariadb_started="$(date +%s%N)"
mariadb_start || give_up "MariaDB:        the test servers did not start"
info "started in $((($(date +%s%N) - mariadb_started) / 1000000)) ms"
export WENDRO_TEST_MARIADB_SOURCE_SOCKET="$WENDRO_MY_SOURCE_DIR/socket"
export WENDRO_TEST_MARIADB_TARGET_SOCKET="$WENDRO_MY_TARGET_DIR/socket"
export WENDRO_TEST_MARIADB_USER="$WENDRO_MY_USER"
export WENDRO_TEST_MARIADB_PASSWORD="$WENDRO_MY_PASSWORD"
export WENDRO_TEST_MARIADB_REQUIRED=1

# Runs the ctest suite of a build dir with a JUnit report.
run_ctest() {
  local dir="$1" junit="$2"
  rm -f "$junit"
  ctest --test-dir "$dir" -j "$WENDRO_JOBS" --output-on-failure --no-tests=error --output-junit "$junit" ${WENDRO_CTEST_ARGS:-} </dev/null
}

# Counts from ctest's JUnit report: tests, failures, skipped (ctest has no
# separate error count).
junit_count() {
  local junit="$1" name="$2"
  [[ -f "$junit" ]] || { printf '0'; return; }
  tr '\n\t' '  ' <"$junit" | grep -m1 -o "<testsuite [^>]*" | grep -o " $name=\"[0-9]*\"" | grep -o '[0-9]*' ||
    printf '0'
}

# Sets <prefix>_total, _failed, _skipped and _passed from a JUnit report and
# the ctest exit status; a ctest that failed without a failing test (a
# discovery or build problem) still counts as a failure.
ctest_counts() {
  local prefix="$1" junit="$2" rc="$3" total failed skipped
  total="$(junit_count "$junit" tests)"
  failed="$(junit_count "$junit" failures)"
  skipped="$(junit_count "$junit" skipped)"
  if [[ "$rc" -ne 0 && "$failed" -eq 0 ]]; then failed=1; fi
  printf -v "${prefix}_total" '%s' "$total"
  printf -v "${prefix}_failed" '%s' "$failed"
  printf -v "${prefix}_skipped" '%s' "$skipped"
  printf -v "${prefix}_passed" '%s' "$((total - failed - skipped))"
  if [[ "$total" -lt $((failed + skipped)) ]]; then printf -v "${prefix}_passed" '0'; fi
}

step "Tests (ctest -j$WENDRO_JOBS)"
junit="$WENDRO_BUILD_DIR/ctest-junit.xml"
ctest_rc=0
tests_passed=0
tests_failed=0
tests_skipped=0
run_ctest "$WENDRO_BUILD_DIR" "$junit" || ctest_rc=$?
ctest_counts tests "$junit" "$ctest_rc"

# --- sanitizers ---------------------------------------------------------------

asan_line="left out (WENDRO_SKIP_SANITIZERS=1)"
asan_rc=0
asan_passed=0
asan_failed=0
asan_skipped=0
if [[ "$skip_sanitizers" != 1 ]]; then
  if [[ "$asan_built" == 1 ]]; then
    step "Tests under AddressSanitizer + UndefinedBehaviorSanitizer (ctest -j$WENDRO_JOBS, $(relative "$WENDRO_ASAN_BUILD_DIR"))"
    asan_junit="$WENDRO_ASAN_BUILD_DIR/ctest-junit.xml"
    reports="$work/sanitizer-reports"
    sysini="$(odbc_sysini_keeping_drivers "$work/odbcsysini")"
    (
      sanitizer_environment "$reports" "$sysini"
      run_ctest "$WENDRO_ASAN_BUILD_DIR" "$asan_junit"
    ) || asan_rc=$?
    ctest_counts asan "$asan_junit" "$asan_rc"
    report_count="$(find "$reports" -name 'report.*' -type f 2>/dev/null | wc -l)"
    if [[ "$report_count" -gt 0 ]]; then
      step "Sanitizer reports"
      show_sanitizer_reports "$reports" || true
      [[ "$asan_rc" -ne 0 ]] || asan_rc=1
      [[ "$asan_failed" -gt 0 ]] || asan_failed=1
    fi
    asan_line="$asan_passed passed, $asan_failed failed, $asan_skipped skipped (exit status $asan_rc); $report_count sanitizer reports"
  else
    asan_rc=1
    asan_failed=1
    asan_line="build FAILED (its log is shown above)"
  fi
fi

# --- valgrind -----------------------------------------------------------------

valgrind_line="left out (WENDRO_SKIP_VALGRIND=1)"
valgrind_passed=0
valgrind_failed=0
valgrind_runs=()

# One whole run of the tool under memcheck in a sample installation; the
# run must end normally (exit status 0, the end line in its run log) with
# no memcheck error.
valgrind_run() {
  local name="$1" root="$2"
  local log="$root/valgrind-$name.log" rc=0
  (
    cd "$root/run/work"
    ODBCINI="$root/odbc.ini" valgrind --error-exitcode=97 --leak-check=full \
      --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
      --track-origins=yes --keep-debuginfo=yes --num-callers=40 \
      --suppressions="$WENDRO_ROOT/scripts/suppressions/valgrind.supp" \
      "$WENDRO_BUILD_DIR/Wendro" SAMPLE_SRC SAMPLE_TGT
  ) >"$log" 2>&1 </dev/null || rc=$?
  local summary problem=""
  summary="$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$log" | tail -n 1)"
  if [[ "$rc" -eq 97 || "$summary" != "ERROR SUMMARY: 0 errors" ]]; then
    problem="memcheck: ${summary:-no summary}"
  elif [[ "$rc" -ne 0 ]]; then
    problem="the tool ended with exit status $rc"
  elif ! grep -q 'Import beendet' "$root/Quorvalis_php/log/WendroRun#Log.txt" 2>/dev/null; then
    problem="no end line in the run log"
  fi
  local suppressed
  suppressed="$(grep -o 'suppressed: [0-9,]* bytes in [0-9,]* blocks' "$log" | tail -n 1)"
  if [[ -z "$problem" ]]; then
    valgrind_passed=$((valgrind_passed + 1))
    info "$(printf '%-22s %s, no leak (driver leaks %s)' "$name:" "$summary" "${suppressed#suppressed: }")"
  else
    valgrind_failed=$((valgrind_failed + 1))
    fail "$name: $problem"
    printf '    ---- %s ----\n' "$log"
    grep -v -E '^==[0-9]+== *$' "$log" | head -n 120
  fi
  valgrind_runs+=("$name")
}

if [[ "$skip_valgrind" != 1 ]]; then
  step "Whole runs under valgrind (memcheck, $(relative "$WENDRO_BUILD_DIR")/Wendro)"
  export WENDRO_CIPHER_KEY="Chk7Key"
  for backend in sqlite postgres mariadb; do
    root="$work/valgrind-$backend"
    if make_sample_installation "$root" "$backend" "$WENDRO_BUILD_DIR/tests/sqlrun" "$WENDRO_BUILD_DIR/wendro-encipher"; then
      valgrind_run "$backend" "$root"
      valgrind_run "$backend-again" "$root"
    else
      valgrind_failed=$((valgrind_failed + 1))
      fail "$backend: the sample installation could not be built"
    fi
  done
  unset WENDRO_CIPHER_KEY
  valgrind_line="$valgrind_passed passed, $valgrind_failed failed (${valgrind_runs[*]:-no run})"
fi

# --- fault matrix -------------------------------------------------------------

faults_line="left out (WENDRO_SKIP_FAULTS=1)"
if [[ "$skip_faults" != 1 ]]; then
  step "Fault matrix (target server killed at a chosen row, restarted, run again)"
  faults_started="$(date +%s)"
  if fault_setup "$work/faults" "$WENDRO_BUILD_DIR/tests/sqlrun" "$WENDRO_BUILD_DIR/Wendro" \
    "$WENDRO_BUILD_DIR/wendro-encipher"; then
    fault_matrix
  else
    FAULT_FAILED=1
    fail "the fault matrix could not be set up"
  fi
  faults_line="$FAULT_PASSED passed, $FAULT_FAILED failed ($(($(date +%s) - faults_started)) s)"
fi

pg_stop
unset WENDRO_TEST_PG_SOCKET WENDRO_TEST_PG_PORT WENDRO_TEST_PG_USER WENDRO_TEST_PG_PASSWORD WENDRO_TEST_PG_REQUIRED
mariadb_stop
unset WENDRO_TEST_MARIADB_SOURCE_SOCKET WENDRO_TEST_MARIADB_TARGET_SOCKET WENDRO_TEST_MARIADB_USER \
  WENDRO_TEST_MARIADB_PASSWORD WENDRO_TEST_MARIADB_REQUIRED

# --- fuzzing ------------------------------------------------------------------

fuzz_line="left out (WENDRO_SKIP_FUZZ=1 or WENDRO_FUZZ_SECONDS=0)"
fuzz_passed=0
fuzz_failed=0
fuzz_lines=()
if [[ "$skip_fuzz" != 1 ]]; then
  if [[ "$fuzz_built" == 1 ]]; then
    mapfile -t targets < <(fuzz_targets)
    step "Fuzzing (${targets[*]}; $fuzz_seconds s each, up to $WENDRO_JOBS at a time)"
    # The targets' scratch folders go below the work folder, so that a
    # crashed target leaves nothing behind.
    mkdir -p "$work/fuzz/tmp"
    (
      export TMPDIR="$work/fuzz/tmp"
      run_fuzz_targets "$fuzz_seconds" "$work/fuzz" "${targets[@]}"
    ) || true
    for target in "${targets[@]}"; do
      result="$work/fuzz/$target/fuzz.log.result"
      runs=0 seconds=0 corpus_files=0 status=1
      [[ -f "$result" ]] && read -r runs seconds corpus_files status <"$result"
      if [[ "$status" -eq 0 ]]; then
        fuzz_passed=$((fuzz_passed + 1))
        fuzz_lines+=("$(printf '%-18s %10s runs in %3s s, corpus %s, no crash' "$target" "$runs" "$seconds" \
          "$corpus_files")")
      else
        fuzz_failed=$((fuzz_failed + 1))
        kept="$WENDRO_FUZZ_BUILD_DIR/artifacts/$target"
        mkdir -p "$kept"
        cp "$work/fuzz/$target/artifacts"/* "$kept"/ 2>/dev/null || true
        cp "$work/fuzz/$target/fuzz.log" "$kept/fuzz.log" 2>/dev/null || true
        fuzz_lines+=("$(printf '%-18s FAILED after %s runs in %s s (exit status %s); input and log in %s' \
          "$target" "$runs" "$seconds" "$status" "$(relative "$kept")")")
      fi
    done
    fuzz_line="${#targets[@]} targets, $fuzz_seconds s each: $fuzz_passed passed, $fuzz_failed failed"
  else
    fuzz_failed=1
    fuzz_line="build FAILED (its log is shown above)"
  fi
fi

# --- Windows ------------------------------------------------------------------

# Cross-builds one Windows build (64 or 32) and runs its checks; sets
# windows<bits>_line (with the time the build and its checks took), _rc,
# _passed and _failed.
windows_part() {
  local bits="$1" dir="$WENDRO_WINDOWS_BUILD_DIR" started passed=0 failed=0 rc=0 line
  [[ "$bits" == 32 ]] && dir="$WENDRO_WINDOWS32_BUILD_DIR"
  started="$(date +%s)"
  step "Windows cross-build, $bits-bit ($(relative "$dir"), mingw-w64)"
  if build_windows "$bits"; then
    step "Windows checks, $bits-bit (wine)"
    local check_log="$dir/windows-check.log" counts
    set +e
    "$WENDRO_ROOT/scripts/windows-check.sh" "$bits" 2>&1 | tee "$check_log"
    rc=${PIPESTATUS[0]}
    set -e
    counts="$(grep -E '^windows: [0-9]+ passed, [0-9]+ failed' "$check_log" | tail -n 1 || true)"
    if [[ -n "$counts" ]]; then
      passed="$(sed -E 's/^windows: ([0-9]+) passed.*/\1/' <<<"$counts")"
      failed="$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$counts")"
    fi
    [[ "$rc" -eq 0 || "$failed" -gt 0 ]] || failed=1
    line="$passed passed, $failed failed"
  else
    rc=1
    failed=1
    line="cross-build FAILED"
  fi
  printf -v "windows${bits}_line" '%s (%s s)' "$line" "$(($(date +%s) - started))"
  printf -v "windows${bits}_rc" '%s' "$rc"
  printf -v "windows${bits}_passed" '%s' "$passed"
  printf -v "windows${bits}_failed" '%s' "$failed"
}

windows64_line="left out (WENDRO_SKIP_WINDOWS=1)"
windows32_line="left out (WENDRO_SKIP_WINDOWS=1 or WENDRO_SKIP_WINDOWS32=1)"
windows64_rc=0 windows64_passed=0 windows64_failed=0
windows32_rc=0 windows32_passed=0 windows32_failed=0
[[ "$skip_windows" == 1 ]] || windows_part 64
[[ "$skip_windows32" == 1 ]] || windows_part 32
windows_rc=$((windows64_rc + windows32_rc))
windows_passed=$((windows64_passed + windows32_passed))
windows_failed=$((windows64_failed + windows32_failed))

step "Summary"
info "build:          ok ($(relative "$WENDRO_BUILD_DIR")/Wendro)"
if [[ -f "$junit" ]]; then
  info "tests (ctest):  $tests_passed passed, $tests_failed failed, $tests_skipped skipped (exit status $ctest_rc)"
else
  info "tests (ctest):  no report (exit status $ctest_rc)"
fi
info "sanitizers:     $asan_line"
info "valgrind:       $valgrind_line"
info "fault matrix:   $faults_line"
info "fuzzing:        $fuzz_line"
for line in "${fuzz_lines[@]}"; do info "  $line"; done
info "windows 64-bit: $windows64_line"
info "windows 32-bit: $windows32_line"

rc=$ctest_rc
if [[ "$rc" -eq 0 ]] &&
  [[ "$asan_rc" -ne 0 || "$asan_failed" -ne 0 || "$valgrind_failed" -ne 0 || "$FAULT_FAILED" -ne 0 ||
    "$fuzz_failed" -ne 0 || "$windows_rc" -ne 0 ]]; then
  rc=1
fi
if [[ "$rc" -eq 0 ]]; then info "result:         PASSED"; else info "result:         FAILED"; fi
printf 'Total: %d passed, %d failed, %d skipped\n' \
  "$((tests_passed + asan_passed + valgrind_passed + FAULT_PASSED + fuzz_passed + windows_passed))" \
  "$((tests_failed + asan_failed + valgrind_failed + FAULT_FAILED + fuzz_failed + windows_failed))" \
  "$((tests_skipped + asan_skipped))"
exit "$rc"
