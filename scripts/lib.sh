# Shared helpers of scripts/test.sh, scripts/demo.sh and scripts/windows-check.sh.
# shellcheck disable=SC2034  # the package lists are used by the scripts that source this file
# Sourced, not run: it defines functions and a few paths, and changes nothing.
# shellcheck shell=bash

WENDRO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WENDRO_BUILD_DIR="${WENDRO_BUILD_DIR:-$WENDRO_ROOT/build}"
WENDRO_WINDOWS_BUILD_DIR="${WENDRO_WINDOWS_BUILD_DIR:-$WENDRO_ROOT/build-windows}"
WENDRO_JOBS="$(nproc 2>/dev/null || echo 2)"

# Debian packages by purpose.
WENDRO_BUILD_PACKAGES=(cmake make g++ libgtest-dev unixodbc-dev)
WENDRO_DRIVER_PACKAGES=(libsqliteodbc odbc-postgresql)
WENDRO_SERVER_PACKAGES=(postgresql)
WENDRO_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)

step() { printf '\n==> %s\n' "$*"; }
info() { printf '    %s\n' "$*"; }
fail() { printf 'ERROR: %s\n' "$*"; }

# Installs the Debian packages that are missing. As root it runs apt-get
# (after one apt-get update); otherwise it prints the command and returns 1.
ensure_packages() {
  local missing=() pkg status
  for pkg in "$@"; do
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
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

# Native build: build/Wendro, build/tests/wendro_tests, build/tests/sqlrun.
build_native() {
  local type="${1:-Release}"
  mkdir -p "$WENDRO_BUILD_DIR"
  run_logged "$WENDRO_BUILD_DIR/configure.log" \
    cmake -S "$WENDRO_ROOT" -B "$WENDRO_BUILD_DIR" -DCMAKE_BUILD_TYPE="$type" || return 1
  run_logged "$WENDRO_BUILD_DIR/build.log" cmake --build "$WENDRO_BUILD_DIR" -j "$WENDRO_JOBS" || return 1
  info "built $(relative "$WENDRO_BUILD_DIR")/Wendro"
}

# Cross-build for Windows with mingw-w64: build-windows/Wendro.exe.
build_windows() {
  mkdir -p "$WENDRO_WINDOWS_BUILD_DIR"
  run_logged "$WENDRO_WINDOWS_BUILD_DIR/configure.log" \
    cmake -S "$WENDRO_ROOT" -B "$WENDRO_WINDOWS_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$WENDRO_ROOT/cmake/mingw-w64.cmake" || return 1
  run_logged "$WENDRO_WINDOWS_BUILD_DIR/build.log" \
    cmake --build "$WENDRO_WINDOWS_BUILD_DIR" -j "$WENDRO_JOBS" || return 1
  info "built $(relative "$WENDRO_WINDOWS_BUILD_DIR")/Wendro.exe"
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

  # A test server: durability does not matter, speed does.
  local options="-c listen_addresses='' -k $WENDRO_PG_DIR -p $WENDRO_PG_PORT"
  options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
  run_logged "$WENDRO_PG_DIR/pg_ctl.log" pg_as_owner "$WENDRO_PG_BIN/pg_ctl" -D "$WENDRO_PG_DIR/data" \
    -l "$WENDRO_PG_DIR/server.log" -o "$options" -w -t 60 start || {
    [[ -f "$WENDRO_PG_DIR/server.log" ]] && tail -n 20 "$WENDRO_PG_DIR/server.log"
    return 1
  }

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
# Sample installations (demo and Windows checks).

# The SQL files that build one side ("source" or "target") of a sample
# installation, in the order they are applied: the test schema, then the
# demo's sample data, each in name order.
sample_sql_files() {
  local side="$1" file
  local LC_ALL=C
  for file in "$WENDRO_ROOT"/tests/fixtures/schema/"$side"_*.sql "$WENDRO_ROOT"/demo/"$side"_*.sql; do
    [[ -f "$file" ]] && printf '%s\n' "$file"
  done
  return 0
}

# Applies the sample files of a side to a data source with the project's own
# ODBC client.
apply_sample_sql() {
  local sqlrun="$1" dsn="$2" side="$3"
  local files=()
  mapfile -t files < <(sample_sql_files "$side")
  [[ ${#files[@]} -gt 0 ]] || return 0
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
