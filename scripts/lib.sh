# Shared helpers of scripts/test.sh, scripts/demo.sh and scripts/windows-check.sh.
# shellcheck disable=SC2034  # the package lists are used by the scripts that source this file
# Sourced, not run: it defines functions and a few paths, and changes nothing.
# shellcheck shell=bash

WENDRO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WENDRO_BUILD_DIR="${WENDRO_BUILD_DIR:-$WENDRO_ROOT/build}"
WENDRO_WINDOWS_BUILD_DIR="${WENDRO_WINDOWS_BUILD_DIR:-$WENDRO_ROOT/build-windows}"
WENDRO_WINDOWS32_BUILD_DIR="${WENDRO_WINDOWS32_BUILD_DIR:-$WENDRO_ROOT/build-windows32}"
WENDRO_ASAN_BUILD_DIR="${WENDRO_ASAN_BUILD_DIR:-$WENDRO_ROOT/build-asan}"
WENDRO_FUZZ_BUILD_DIR="${WENDRO_FUZZ_BUILD_DIR:-$WENDRO_ROOT/build-fuzz}"
WENDRO_CLANG="${WENDRO_CLANG:-clang++}"
WENDRO_JOBS="${WENDRO_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Debian packages by purpose.
WENDRO_BUILD_PACKAGES=(cmake make g++ libgtest-dev unixodbc-dev)
WENDRO_DRIVER_PACKAGES=(libsqliteodbc odbc-postgresql odbc-mariadb)
WENDRO_SERVER_PACKAGES=(postgresql mariadb-server mariadb-client)
WENDRO_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
# The 32-bit build and its checks: the compiler, and wine's 32-bit loader
# with the 32-bit unixODBC and SQLite driver it hands the ODBC calls to (the
# driver reads its data source's settings through libodbcinst: without it,
# it opens an empty database in memory).
# They come from the i386 architecture (ensure_architecture). Installing
# wine32 makes /usr/bin/wine the 32-bit loader, which starts 64-bit programs
# too, but only in a prefix made by it: the checks make their own prefixes.
WENDRO_WINDOWS32_PACKAGES=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine32:i386 libodbc2:i386
  libodbcinst2:i386 libsqliteodbc:i386)
# The sanitizer build and the fuzz targets (clang with its sanitizer and
# libFuzzer runtimes), and the whole-run memory check.
WENDRO_CLANG_PACKAGES=(clang libclang-rt-14-dev)
WENDRO_VALGRIND_PACKAGES=(valgrind)

step() { printf '\n==> %s\n' "$*"; }
info() { printf '    %s\n' "$*"; }
fail() { printf 'ERROR: %s\n' "$*"; }

# Whether a Debian package is installed: "name:arch" in that architecture,
# a plain name in the machine's own (or as an architecture-independent
# package). A library installed for two architectures has a status line for
# each.
package_installed() {
  local pkg="$1"
  if [[ "$pkg" == *:* ]]; then
    [[ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" == "install ok installed" ]]
    return
  fi
  dpkg-query -W -f='${Architecture} ${Status}\n' "$pkg" 2>/dev/null |
    grep -qxE "($(dpkg --print-architecture)|all) install ok installed"
}

# Installs the Debian packages that are missing. As root it runs apt-get
# (after one apt-get update); otherwise it prints the command and returns 1.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    package_installed "$pkg" || missing+=("$pkg")
  done
  if [[ ${#missing[@]} -eq 0 ]]; then
    info "packages present: $*"
    return 0
  fi
  local cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
  if [[ "$(id -u)" -ne 0 ]]; then
    fail "missing Debian packages: ${missing[*]}"
    printf 'Install them with:\n  sudo apt-get update && sudo %s\n' "${cmd[*]}"
    return 1
  fi
  info "installing: ${missing[*]}"
  local log="${TMPDIR:-/tmp}/wendro-apt.$$.log"
  if ! { apt-get update && DEBIAN_FRONTEND=noninteractive "${cmd[@]}"; } >"$log" 2>&1 </dev/null; then
    tail -n 40 "$log"
    rm -f "$log"
    fail "apt-get failed"
    return 1
  fi
  rm -f "$log"
}

# Adds a foreign architecture to dpkg (its packages can then be installed
# beside the machine's own). As root it runs dpkg --add-architecture (the
# next ensure_packages runs apt-get update anyway); otherwise it prints the
# command and returns 1.
ensure_architecture() {
  local arch="$1"
  [[ "$(dpkg --print-architecture)" == "$arch" ]] && return 0
  dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
  if [[ "$(id -u)" -ne 0 ]]; then
    fail "the $arch architecture is not enabled for dpkg"
    printf 'Enable it with:\n  sudo dpkg --add-architecture %s\n' "$arch"
    return 1
  fi
  info "adding the $arch architecture"
  dpkg --add-architecture "$arch" || { fail "dpkg --add-architecture $arch failed"; return 1; }
}

# Runs a command with its output in a log file; shows the end of the log when
# the command fails.
run_logged() {
  local log="$1"
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 </dev/null && return 0
  local rc=$?
  printf '    ---- last lines of %s ----\n' "$log"
  tail -n 60 "$log"
  printf '    ----\n'
  printf 'ERROR: command failed (%s): %s\n' "$rc" "$*"
  return "$rc"
}

# WENDRO_WERROR=1 builds with the compiler's warnings as errors, as
# scripts/test.sh does; the demo and a build of one's own do not, so that a
# newer compiler's new warning does not stop them.
WENDRO_STRICT_FLAGS=(-DWENDRO_WERROR="$([[ "${WENDRO_WERROR:-0}" == 1 ]] && echo ON || echo OFF)")

# Native build: build/Wendro, build/tests/wendro_tests, build/tests/sqlrun.
build_native() {
  local type="${1:-Release}"
  mkdir -p "$WENDRO_BUILD_DIR"
  run_logged "$WENDRO_BUILD_DIR/configure.log" \
    cmake -S "$WENDRO_ROOT" -B "$WENDRO_BUILD_DIR" -DCMAKE_BUILD_TYPE="$type" "${WENDRO_STRICT_FLAGS[@]}" || return 1
  run_logged "$WENDRO_BUILD_DIR/build.log" cmake --build "$WENDRO_BUILD_DIR" -j "$WENDRO_JOBS" || return 1
  info "built $(relative "$WENDRO_BUILD_DIR")/Wendro"
}

# Cross-build for Windows with mingw-w64: build-windows/Wendro.exe, or with
# "32" the 32-bit build-windows32/Wendro.exe.
build_windows() {
  local dir="$WENDRO_WINDOWS_BUILD_DIR" toolchain="$WENDRO_ROOT/cmake/mingw-w64.cmake"
  if [[ "${1:-64}" == 32 ]]; then
    dir="$WENDRO_WINDOWS32_BUILD_DIR" toolchain="$WENDRO_ROOT/cmake/mingw-w64-i686.cmake"
  fi
  mkdir -p "$dir"
  run_logged "$dir/configure.log" \
    cmake -S "$WENDRO_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    "${WENDRO_STRICT_FLAGS[@]}" || return 1
  run_logged "$dir/build.log" cmake --build "$dir" -j "$WENDRO_JOBS" || return 1
  info "built $(relative "$dir")/Wendro.exe"
}

# Sanitizer build with clang: build-asan/ with the same targets as the
# native build, everything instrumented with AddressSanitizer and
# UndefinedBehaviorSanitizer.
build_sanitized() {
  mkdir -p "$WENDRO_ASAN_BUILD_DIR"
  run_logged "$WENDRO_ASAN_BUILD_DIR/configure.log" \
    cmake -S "$WENDRO_ROOT" -B "$WENDRO_ASAN_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$WENDRO_CLANG" -DWENDRO_SANITIZE=ON "${WENDRO_STRICT_FLAGS[@]}" || return 1
  run_logged "$WENDRO_ASAN_BUILD_DIR/build.log" cmake --build "$WENDRO_ASAN_BUILD_DIR" -j "$WENDRO_JOBS" || return 1
  info "built $(relative "$WENDRO_ASAN_BUILD_DIR") (clang, AddressSanitizer + UndefinedBehaviorSanitizer)"
}

# The fuzz targets of fuzz/: fuzz_<name> from fuzz/<name>_fuzz.cpp.
fuzz_targets() {
  local file name
  local LC_ALL=C
  for file in "$WENDRO_ROOT"/fuzz/*_fuzz.cpp; do
    [[ -f "$file" ]] || continue
    name="$(basename "$file" .cpp)"
    printf '%s\n' "${name%_fuzz}"
  done
}

# Fuzz build with clang: build-fuzz/fuzz/fuzz_<name> (libFuzzer with the
# sanitizers), nothing else.
build_fuzz() {
  local targets=() name
  while IFS= read -r name; do targets+=("fuzz_$name"); done < <(fuzz_targets)
  [[ ${#targets[@]} -gt 0 ]] || { fail "no fuzz targets in fuzz/"; return 1; }
  mkdir -p "$WENDRO_FUZZ_BUILD_DIR"
  run_logged "$WENDRO_FUZZ_BUILD_DIR/configure.log" \
    cmake -S "$WENDRO_ROOT" -B "$WENDRO_FUZZ_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$WENDRO_CLANG" -DWENDRO_FUZZ=ON -DWENDRO_BUILD_TESTS=OFF "${WENDRO_STRICT_FLAGS[@]}" || return 1
  run_logged "$WENDRO_FUZZ_BUILD_DIR/build.log" \
    cmake --build "$WENDRO_FUZZ_BUILD_DIR" -j "$WENDRO_JOBS" --target "${targets[@]}" || return 1
  info "built $(relative "$WENDRO_FUZZ_BUILD_DIR")/fuzz: ${targets[*]}"
}

# ---------------------------------------------------------------------------
# Sanitizer runs.

# An odbcinst.ini like the installed one, with every driver kept loaded
# (DontDLClose): a leak report names a driver only while the driver is still
# mapped at exit, and the leak suppressions go by library name. Prints the
# folder to use as ODBCSYSINI.
odbc_sysini_keeping_drivers() {
  local dir="$1" source_dir="${ODBCSYSINI:-/etc}"
  mkdir -p "$dir"
  [[ -f "$source_dir/odbc.ini" ]] && cp "$source_dir/odbc.ini" "$dir/odbc.ini"
  awk '{ print } /^[[:space:]]*\[.*\][[:space:]]*$/ { print "DontDLClose=1" }' \
    "$source_dir/odbcinst.ini" >"$dir/odbcinst.ini" || return 1
  printf '%s' "$dir"
}

# Exports the environment of a sanitizer run: every finding stops the
# process (tool, test binary or helper) and is written to a file of its own
# under the reports folder (report.<pid>), so a finding in a child process
# whose exit status nobody checks still shows. Leaks are searched for with a
# full stack (the drivers are built without frame pointers) but kept short,
# which is what the suppressions need and keeps the run fast.
sanitizer_environment() {
  local reports="$1" sysini="$2"
  mkdir -p "$reports"
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:strict_string_checks=1:fast_unwind_on_malloc=0:malloc_context_size=8:log_path=$reports/report"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report"
  export LSAN_OPTIONS="suppressions=$WENDRO_ROOT/scripts/suppressions/lsan.supp:print_suppressions=0"
  export ODBCSYSINI="$sysini"
}

# Shows the sanitizer reports in a folder (the first lines of each); returns
# 1 when there is any.
show_sanitizer_reports() {
  local reports="$1" shown=0 file
  shopt -s nullglob
  local files=("$reports"/report.*)
  shopt -u nullglob
  [[ ${#files[@]} -eq 0 ]] && return 0
  for file in "${files[@]}"; do
    shown=$((shown + 1))
    if [[ "$shown" -gt 5 ]]; then
      info "... $((${#files[@]} - 5)) more in $reports"
      break
    fi
    printf '    ---- %s ----\n' "$file"
    head -n 40 "$file"
  done
  return 1
}

# ---------------------------------------------------------------------------
# Fuzzing.

WENDRO_FUZZ_TIMEOUT="${WENDRO_FUZZ_TIMEOUT:-10}"
WENDRO_FUZZ_RSS_MB="${WENDRO_FUZZ_RSS_MB:-2048}"

# Runs one fuzz target for seconds on the corpus folder (which it grows) and
# the repository's seeds, with crash, leak, timeout (an input taking longer
# than WENDRO_FUZZ_TIMEOUT seconds) and memory limit (WENDRO_FUZZ_RSS_MB) as
# failures; crashing inputs go to the artifacts folder, libFuzzer's output to
# the log. Further arguments go to libFuzzer. Writes "<runs> <seconds>
# <corpus files> <status>" to <log>.result.
run_fuzz_target() {
  local target="$1" seconds="$2" corpus="$3" artifacts="$4" log="$5"
  shift 5
  local exe="$WENDRO_FUZZ_BUILD_DIR/fuzz/fuzz_$target"
  mkdir -p "$corpus" "$artifacts"
  if [[ -d "$WENDRO_ROOT/fuzz/corpus/$target" ]]; then
    cp -n "$WENDRO_ROOT/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  local start end rc=0
  start="$(date +%s)"
  "$exe" -max_total_time="$seconds" -timeout="$WENDRO_FUZZ_TIMEOUT" -rss_limit_mb="$WENDRO_FUZZ_RSS_MB" \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus" >"$log" 2>&1 </dev/null || rc=$?
  end="$(date +%s)"
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1)"
  # Without final statistics (a crash), the last progress line tells.
  [[ -n "$runs" ]] || runs="$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')"
  printf '%s %s %s %s\n' "${runs:-0}" "$((end - start))" "$(find "$corpus/" -type f | wc -l)" "$rc" >"$log.result"
  return "$rc"
}

# Runs the given fuzz targets, up to WENDRO_JOBS at a time, each for seconds,
# with corpus, artifacts and log of each under root/<target>/. Prints one
# line per target; returns 1 when any failed (its log and crashing inputs are
# shown).
run_fuzz_targets() {
  local seconds="$1" root="$2"
  shift 2
  local targets=("$@") target running=0 failed=0 extra=()
  # Further libFuzzer options, separated by blanks.
  read -r -a extra <<<"${WENDRO_FUZZ_ARGS:-}"
  for target in "${targets[@]}"; do
    if [[ ! -x "$WENDRO_FUZZ_BUILD_DIR/fuzz/fuzz_$target" ]]; then
      fail "no fuzz target $target (built: $(fuzz_targets | tr '\n' ' '))"
      return 1
    fi
  done
  for target in "${targets[@]}"; do
    mkdir -p "$root/$target"
    rm -f "$root/$target/fuzz.log.result"
    # Inputs kept from earlier runs are older than this.
    touch "$root/$target/started"
    run_fuzz_target "$target" "$seconds" "$root/$target/corpus" "$root/$target/artifacts" \
      "$root/$target/fuzz.log" "${extra[@]}" &
    running=$((running + 1))
    if [[ "$running" -ge "$WENDRO_JOBS" ]]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
  local runs time files status artifact
  for target in "${targets[@]}"; do
    read -r runs time files status <"$root/$target/fuzz.log.result" 2>/dev/null || {
      runs=0 time=0 files=0 status=1
    }
    local rate=0
    [[ "$time" -gt 0 ]] && rate=$((runs / time))
    if [[ "$status" -eq 0 ]]; then
      info "$(printf '%-18s %10s runs in %4s s (%s/s), corpus %s, no crash' "$target" "$runs" "$time" "$rate" "$files")"
    else
      failed=1
      fail "$(printf '%s: stopped after %s runs in %s s (exit status %s)' "$target" "$runs" "$time" "$status")"
      printf '    ---- last lines of %s ----\n' "$root/$target/fuzz.log"
      grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse|INITED)' "$root/$target/fuzz.log" | tail -n 40
      while IFS= read -r artifact; do
        info "input: $artifact"
        od -A d -c "$artifact" | head -n 16
      done < <(find "$root/$target/artifacts/" -type f -newer "$root/$target/started" 2>/dev/null)
    fi
  done
  return "$failed"
}

# A path below the repository, shown relative to it.
relative() {
  local path="$1"
  printf '%s' "${path#"$WENDRO_ROOT"/}"
}

# Random text for throwaway passwords: hex digits only, so that it needs no
# quoting in an odbc.ini or a connection string.
random_hex() {
  od -An -N"${1:-16}" -tx1 /dev/urandom | tr -d ' \n'
}

# ---------------------------------------------------------------------------
# A throwaway PostgreSQL cluster: initdb in a folder of its own under /tmp,
# password authentication (scram-sha-256), a unix socket in that folder and
# no network address. The server refuses to run as root, so as root it runs
# as the user postgres that Debian's package creates; otherwise as the
# current user. pg_start sets WENDRO_PG_DIR, WENDRO_PG_PORT, WENDRO_PG_USER
# and WENDRO_PG_PASSWORD; pg_stop stops the server and removes the folder.

WENDRO_PG_DIR=""
WENDRO_PG_BIN=""
WENDRO_PG_PORT="5432"
WENDRO_PG_USER="postgres"
WENDRO_PG_PASSWORD=""

pg_bin_dir() {
  local dir
  dir="$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin -type d 2>/dev/null | sort -V | tail -n 1)"
  [[ -n "$dir" && -x "$dir/initdb" && -x "$dir/pg_ctl" ]] || return 1
  printf '%s' "$dir"
}

# Runs a command as the cluster's owner, from inside the cluster folder (the
# owner may not be allowed to enter the caller's working directory).
pg_as_owner() {
  if [[ "$(id -u)" -eq 0 ]]; then
    (cd "$WENDRO_PG_DIR" && runuser -u postgres -- "$@")
  else
    (cd "$WENDRO_PG_DIR" && "$@")
  fi
}

pg_start() {
  WENDRO_PG_BIN="$(pg_bin_dir)" || { fail "no PostgreSQL server binaries under /usr/lib/postgresql"; return 1; }
  if [[ "$(id -u)" -eq 0 ]] && ! id postgres >/dev/null 2>&1; then
    fail "user postgres is missing (it comes with Debian's postgresql package)"
    return 1
  fi
  WENDRO_PG_DIR="$(mktemp -d /tmp/wendro-pg.XXXXXX)"
  WENDRO_PG_PASSWORD="$(random_hex 16)"
  printf '%s\n' "$WENDRO_PG_PASSWORD" >"$WENDRO_PG_DIR/pwfile"
  chmod 700 "$WENDRO_PG_DIR"
  chmod 600 "$WENDRO_PG_DIR/pwfile"
  if [[ "$(id -u)" -eq 0 ]]; then
    chown -R postgres:postgres "$WENDRO_PG_DIR"
  fi

  run_logged "$WENDRO_PG_DIR/initdb.log" pg_as_owner "$WENDRO_PG_BIN/initdb" -D "$WENDRO_PG_DIR/data" \
    -U "$WENDRO_PG_USER" --auth=scram-sha-256 --pwfile="$WENDRO_PG_DIR/pwfile" -E UTF8 --locale=C.UTF-8 || return 1
  rm -f "$WENDRO_PG_DIR/pwfile"

  WENDRO_PG_DURABLE=0
  [[ "${1:-}" == durable ]] && WENDRO_PG_DURABLE=1
  pg_start_server || return 1

  # The tests rely on a wrong password being refused.
  local psql="$WENDRO_PG_BIN/psql"
  if [[ -x "$psql" ]]; then
    if ! PGPASSWORD="$WENDRO_PG_PASSWORD" "$psql" -h "$WENDRO_PG_DIR" -p "$WENDRO_PG_PORT" -U "$WENDRO_PG_USER" \
      -d postgres -Atqc 'SELECT 1' >/dev/null 2>&1 </dev/null; then
      fail "PostgreSQL refuses the cluster password"
      return 1
    fi
    if PGPASSWORD="wrong-$WENDRO_PG_PASSWORD" "$psql" -h "$WENDRO_PG_DIR" -p "$WENDRO_PG_PORT" \
      -U "$WENDRO_PG_USER" -d postgres -Atqc 'SELECT 1' >/dev/null 2>&1 </dev/null; then
      fail "PostgreSQL accepts a wrong password"
      return 1
    fi
  fi
  local version
  version="$("$WENDRO_PG_BIN/postgres" --version 2>/dev/null | awk '{print $3}')"
  info "PostgreSQL ${version:-server} running as $(pg_owner_name): socket $WENDRO_PG_DIR, port $WENDRO_PG_PORT, scram-sha-256"
}

# A test server: durability does not matter, speed does. "pg_start durable"
# keeps the server's defaults (fsync, synchronous_commit, full_page_writes
# on), as a production server runs.
WENDRO_PG_DURABLE=0
pg_server_options() {
  local options="-c listen_addresses='' -k $WENDRO_PG_DIR -p $WENDRO_PG_PORT -c max_connections=200"
  [[ "$WENDRO_PG_DURABLE" == 1 ]] || options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  printf '%s' "$options"
}

# Starts the server of the cluster in WENDRO_PG_DIR (again, after a stop or
# a crash: it recovers from its log first).
pg_start_server() {
  run_logged "$WENDRO_PG_DIR/pg_ctl.log" pg_as_owner "$WENDRO_PG_BIN/pg_ctl" -D "$WENDRO_PG_DIR/data" \
    -l "$WENDRO_PG_DIR/server.log" -o "$(pg_server_options)" -w -t 60 start || {
    [[ -f "$WENDRO_PG_DIR/server.log" ]] && tail -n 20 "$WENDRO_PG_DIR/server.log"
    return 1
  }
}

pg_owner_name() {
  if [[ "$(id -u)" -eq 0 ]]; then printf 'postgres'; else id -un; fi
}

pg_stop() {
  [[ -n "$WENDRO_PG_DIR" && -d "$WENDRO_PG_DIR" ]] || return 0
  if [[ -f "$WENDRO_PG_DIR/data/postmaster.pid" ]]; then
    pg_as_owner "$WENDRO_PG_BIN/pg_ctl" -D "$WENDRO_PG_DIR/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      pg_as_owner "$WENDRO_PG_BIN/pg_ctl" -D "$WENDRO_PG_DIR/data" -m immediate -w -t 30 stop >/dev/null 2>&1 ||
      true
  fi
  rm -rf "$WENDRO_PG_DIR"
  WENDRO_PG_DIR=""
}

# ---------------------------------------------------------------------------
# Two throwaway MariaDB servers, "source" and "target": the tool names its
# tables ZCSYSTEM.<table> and in MariaDB a schema is a database, so a source
# and a target are two server instances. Each has a folder of its own under
# /tmp with its data and its unix socket, no network listener, table names
# compared without regard to letter case (set before the data folder is
# made: the tool spells schema and table names in mixed case) and strict
# sql_mode. The login WENDRO_MY_USER with the random password
# WENDRO_MY_PASSWORD may create and drop the database ZCSYSTEM. As root the
# servers run as the user mysql that Debian's package creates. mariadb_start
# sets WENDRO_MY_SOURCE_DIR and WENDRO_MY_TARGET_DIR (each holds the socket
# "socket"); mariadb_stop stops both and removes their folders.

WENDRO_MY_SOURCE_DIR=""
WENDRO_MY_TARGET_DIR=""
WENDRO_MY_USER="wendro"
WENDRO_MY_PASSWORD=""

my_as_owner() {
  local dir="$1"
  shift
  if [[ "$(id -u)" -eq 0 ]]; then
    (cd "$dir" && runuser -u mysql -- "$@")
  else
    (cd "$dir" && "$@")
  fi
}

# The server's own options, for the data folder's initialisation and for
# the start alike; a test server trades durability for speed, unless
# WENDRO_MY_FLUSH_AT_COMMIT=1 (the server's default: the log is flushed at
# every commit, with the doublewrite buffer on). Each instance has a
# temporary folder of its own: two bootstraps at once in the system's one
# folder remove each other's temporary tables.
my_server_options() {
  local dir="$1"
  printf '%s\n' --no-defaults --datadir="$dir/data" --socket="$dir/socket" --pid-file="$dir/server.pid" \
    --tmpdir="$dir/tmp" --log-error="$dir/server.log" --skip-networking --lower-case-table-names=1 \
    --sql-mode=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_bin --skip-log-bin \
    --innodb-flush-log-at-trx-commit="${WENDRO_MY_FLUSH_AT_COMMIT:-0}" --innodb-doublewrite="${WENDRO_MY_FLUSH_AT_COMMIT:-0}" \
    --innodb-buffer-pool-size=64M \
    --innodb-log-file-size=16M --max-connections=200 --skip-name-resolve
}

# The server's own administrator (unix-socket authentication: root, or the
# user who made the data folder).
my_admin() {
  local dir="$1"
  shift
  mariadb --no-defaults --socket="$dir/socket" -u "$(id -un)" "$@"
}

# The server's own log of a failed start: the reason is there, not in the
# installer's output.
my_show_server_log() {
  local dir="$1"
  [[ -f "$dir/server.log" ]] || return 0
  printf '    ---- last lines of %s ----\n' "$dir/server.log"
  tail -n 30 "$dir/server.log"
  printf '    ----\n'
}

# Makes, starts and prepares one instance in dir.
my_start_instance() {
  local dir="$1" options=()
  mapfile -t options < <(my_server_options "$dir")
  mkdir -p "$dir/tmp"
  chmod 700 "$dir" "$dir/tmp"
  [[ "$(id -u)" -ne 0 ]] || chown mysql:mysql "$dir" "$dir/tmp"
  run_logged "$dir/install.log" my_as_owner "$dir" mariadb-install-db "${options[@]}" \
    --auth-root-authentication-method=socket --skip-test-db || {
    my_show_server_log "$dir"
    return 1
  }
  my_as_owner "$dir" mariadbd "${options[@]}" >"$dir/mariadbd.out" 2>&1 </dev/null &
  local waited=0
  until my_admin "$dir" -e 'SELECT 1' >/dev/null 2>&1 </dev/null; do
    waited=$((waited + 1))
    if [[ "$waited" -gt 600 ]]; then
      fail "MariaDB in $dir did not start"
      my_show_server_log "$dir"
      return 1
    fi
    sleep 0.1
  done
  my_admin "$dir" -e "CREATE USER '$WENDRO_MY_USER'@'localhost' IDENTIFIED BY '$WENDRO_MY_PASSWORD';
    GRANT ALL PRIVILEGES ON ZCSYSTEM.* TO '$WENDRO_MY_USER'@'localhost';" </dev/null || return 1
  # The tests rely on a wrong password being refused.
  if mariadb --no-defaults --socket="$dir/socket" -u "$WENDRO_MY_USER" -p"wrong-$WENDRO_MY_PASSWORD" \
    -e 'SELECT 1' >/dev/null 2>&1 </dev/null; then
    fail "MariaDB accepts a wrong password"
    return 1
  fi
}

mariadb_start() {
  command -v mariadbd >/dev/null 2>&1 || PATH="$PATH:/usr/sbin"
  command -v mariadbd >/dev/null 2>&1 || { fail "no MariaDB server (mariadbd)"; return 1; }
  if [[ "$(id -u)" -eq 0 ]] && ! id mysql >/dev/null 2>&1; then
    fail "user mysql is missing (it comes with Debian's mariadb-server package)"
    return 1
  fi
  WENDRO_MY_PASSWORD="$(random_hex 16)"
  WENDRO_MY_SOURCE_DIR="$(mktemp -d /tmp/wendro-my-source.XXXXXX)"
  WENDRO_MY_TARGET_DIR="$(mktemp -d /tmp/wendro-my-target.XXXXXX)"
  # Both at once: most of the time goes into making the data folders.
  local source_rc=0 target_rc=0
  my_start_instance "$WENDRO_MY_SOURCE_DIR" &
  local source_pid=$!
  my_start_instance "$WENDRO_MY_TARGET_DIR" || target_rc=$?
  wait "$source_pid" || source_rc=$?
  [[ "$source_rc" -eq 0 && "$target_rc" -eq 0 ]] || return 1
  local version
  version="$(my_admin "$WENDRO_MY_TARGET_DIR" -N -e 'SELECT VERSION()' </dev/null 2>/dev/null)"
  info "MariaDB ${version:-server} running as $(my_owner_name): sockets $WENDRO_MY_SOURCE_DIR/socket, $WENDRO_MY_TARGET_DIR/socket"
}

my_owner_name() {
  if [[ "$(id -u)" -eq 0 ]]; then printf 'mysql'; else id -un; fi
}

my_stop_instance() {
  local dir="$1"
  [[ -n "$dir" && -d "$dir" ]] || return 0
  if [[ -f "$dir/server.pid" ]]; then
    local pid waited=0
    pid="$(cat "$dir/server.pid" 2>/dev/null || true)"
    if [[ "$pid" =~ ^[0-9]+$ ]]; then
      kill "$pid" 2>/dev/null || true
      while kill -0 "$pid" 2>/dev/null && [[ "$waited" -lt 300 ]]; do
        sleep 0.1
        waited=$((waited + 1))
      done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$dir"
}

mariadb_stop() {
  my_stop_instance "$WENDRO_MY_SOURCE_DIR"
  my_stop_instance "$WENDRO_MY_TARGET_DIR"
  WENDRO_MY_SOURCE_DIR=""
  WENDRO_MY_TARGET_DIR=""
}

# ---------------------------------------------------------------------------
# Sample installations (demo and Windows checks).

# The schema script of a server ("sqlite", "postgresql" or "mariadb") for
# one side ("source" or "target"): the one an installation loads.
schema_file() {
  printf '%s/schemas/%s/%s.sql\n' "$WENDRO_ROOT" "$1" "$2"
}

# The SQL files that build one side ("source" or "target") of a sample
# installation on a server (default sqlite), in the order they are applied:
# the schema script, then the demo's sample data in name order.
sample_sql_files() {
  local side="$1" server="${2:-sqlite}" file
  local LC_ALL=C
  schema_file "$server" "$side"
  for file in "$WENDRO_ROOT"/demo/"$side"_*.sql; do
    [[ -f "$file" ]] && printf '%s\n' "$file"
  done
  return 0
}

# Applies the sample files of a side to a data source on a server (default
# sqlite) with the project's own ODBC client.
# The odbc.ini sections of two data sources, source (first name) and target
# (second name), on the SQLite files source.db and target.db in dir.
sqlite_odbc_ini() {
  local source="$1" target="$2" dir="$3"
  cat <<EOF
[$source]
Driver=SQLite3
Database=$dir/source.db

[$target]
Driver=SQLite3
Database=$dir/target.db
EOF
}

apply_sample_sql() {
  local sqlrun="$1" dsn="$2" side="$3" server="${4:-sqlite}"
  local files=()
  mapfile -t files < <(sample_sql_files "$side" "$server")
  "$sqlrun" "$dsn" exec "${files[@]}"
}

# Writes a credentials file with the records LOGIN, PASS and DB_SYSTEM,
# enciphered by the wendro-encipher helper with the key in WENDRO_CIPHER_KEY.
# A record is two lines: ";<name>;" and "<number>;<KEY>;<hex>".
write_credentials() {
  local encipher="$1" file="$2" login="$3" password="$4" db_system="$5"
  local number=0 name key value hex
  : >"$file"
  for record in "Login:LOGIN:$login" "Pass:PASS:$password" "DbSystem:DB_SYSTEM:$db_system"; do
    name="${record%%:*}"
    key="${record#*:}"
    key="${key%%:*}"
    value="${record#*:*:}"
    number=$((number + 1))
    hex="$(printf '%s\n' "$value" | "$encipher")" || return 1
    printf ';%s;\n%d;%s;%s\n' "$name" "$number" "$key" "$hex" >>"$file"
  done
}

# A working area laid out as on a production machine: <root>/Files,
# <root>/Quorvalis_php/log and the working directory <root>/run/work, from
# which the tool finds its run log and credentials file two levels up.
make_tool_root() {
  local root="$1"
  mkdir -p "$root/Files" "$root/Quorvalis_php/log" "$root/run/work"
}

# A sample installation on one backend ("sqlite", "postgres" on the server
# that pg_start started, or "mariadb" on the two servers of mariadb_start): the working area of make_tool_root under root, an
# odbc.ini with the data sources SAMPLE_SRC and SAMPLE_TGT (export ODBCINI
# to use it), both databases built by sample_sql_files, and a credentials
# file enciphered with WENDRO_CIPHER_KEY.
make_sample_installation() {
  local root="$1" backend="$2" sqlrun="$3" encipher="$4"
  make_tool_root "$root"
  local login=sample password=sample db_system=SQLITE
  if [[ "$backend" == postgres ]]; then
    [[ -n "$WENDRO_PG_DIR" ]] || { fail "no PostgreSQL server"; return 1; }
    login="$WENDRO_PG_USER" password="$WENDRO_PG_PASSWORD" db_system=POSTGRESQL
    local suffix dsn database
    suffix="$(basename "$root" | tr -c 'a-zA-Z0-9' '_')"
    suffix="${suffix,,}"
    : >"$root/odbc.ini"
    for dsn in SAMPLE_SRC SAMPLE_TGT; do
      database="sample_${suffix}_${dsn#SAMPLE_}"
      database="${database,,}"
      PGPASSWORD="$WENDRO_PG_PASSWORD" "$WENDRO_PG_BIN/psql" -h "$WENDRO_PG_DIR" -p "$WENDRO_PG_PORT" \
        -U "$WENDRO_PG_USER" -d postgres -Atq -v ON_ERROR_STOP=1 \
        -c "DROP DATABASE IF EXISTS $database" -c "CREATE DATABASE $database ENCODING 'UTF8' TEMPLATE template0" \
        </dev/null >>"$root/setup.log" 2>&1 || {
        tail -n 20 "$root/setup.log"
        return 1
      }
      cat >>"$root/odbc.ini" <<EOF
[$dsn]
Driver=PostgreSQL ANSI
Servername=$WENDRO_PG_DIR
Port=$WENDRO_PG_PORT
Database=$database
Username=$WENDRO_PG_USER
Password=$WENDRO_PG_PASSWORD
ConnSettings=SET search_path TO zcsystem, public; SET client_encoding TO 'WIN1252'

EOF
    done
  elif [[ "$backend" == mariadb ]]; then
    [[ -n "$WENDRO_MY_SOURCE_DIR" ]] || { fail "no MariaDB servers"; return 1; }
    login="$WENDRO_MY_USER" password="$WENDRO_MY_PASSWORD" db_system=MARIADB
    : >"$root/odbc.ini"
    local dsn dir
    for dsn in SAMPLE_SRC SAMPLE_TGT; do
      dir="$WENDRO_MY_SOURCE_DIR"
      [[ "$dsn" == SAMPLE_TGT ]] && dir="$WENDRO_MY_TARGET_DIR"
      my_admin "$dir" -e "DROP DATABASE IF EXISTS ZCSYSTEM;
        CREATE DATABASE ZCSYSTEM CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;" </dev/null >>"$root/setup.log" 2>&1 || {
        tail -n 20 "$root/setup.log"
        return 1
      }
      # The sample SQL holds backslashes as plain characters.
      cat >>"$root/odbc.ini" <<EOF
[$dsn]
Driver=MariaDB Unicode
SERVER=localhost
SOCKET=$dir/socket
DATABASE=ZCSYSTEM
CHARSET=latin1
OPTION=2
INITSTMT=SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')

EOF
    done
  else
    sqlite_odbc_ini SAMPLE_SRC SAMPLE_TGT "$root" >"$root/odbc.ini"
  fi
  local server="$backend"
  [[ "$backend" == postgres ]] && server=postgresql
  (
    export ODBCINI="$root/odbc.ini"
    apply_sample_sql "$sqlrun" SAMPLE_SRC source "$server" && apply_sample_sql "$sqlrun" SAMPLE_TGT target "$server"
  ) >>"$root/setup.log" 2>&1 || {
    tail -n 20 "$root/setup.log"
    return 1
  }
  write_credentials "$encipher" "$root/Files/Quorvalis.Ini" "$login" "$password" "$db_system"
}
