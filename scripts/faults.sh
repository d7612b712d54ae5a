# The fault matrix of scripts/test.sh: a generated installation is migrated
# into the test servers of pg_start and mariadb_start; the target server is
# killed by its pid at a chosen statement of the run (a row of an import
# phase, or of the read-back), restarted, and the tool is run a second time.
# Each cell checks that
#  - every target row missing after the first run is named in that run's
#    not-taken file, and no row that arrived is named;
#    (a cell that kills the tool instead checks that its account is the head
#    that says "Lauf nicht beendet");
#  - the second run leaves the target equal to a fault-free run's (fresh Uvw
#    numbers aside where the first run left a position in some tenants only),
#    its account clean, its not-taken file empty, and every row the first run
#    left counted as already there.
# Sourced by scripts/test.sh after scripts/lib.sh, with both test servers
# running and no test using them any more (a cell drops and makes the
# target database). Linux only.
#
#   fault_setup WORK SQLRUN WENDRO ENCIPHER
#                                         compiles the helpers, builds the source
#   fault_cell SERVER MOMENT FRAGMENT AT [down|tool]
#                                         one cell: SERVER postgres or mariadb; the
#                                         server is killed just before the AT-th
#                                         execution of a statement whose text holds
#                                         FRAGMENT; "down" leaves it down until the
#                                         first run has ended; "tool" kills the tool
#                                         there instead, and the server stays up
#   fault_two_runs_cell SERVER            two runs started together into one target:
#                                         one imports, the other finds the target
#                                         locked and ends with -1
#   fault_second_run_cell SERVER          a second fault-free run: no grid place
#                                         moves, the target stays as it was
#   fault_full_log_cell SERVER            the log folder on a tmpfs of 16 KiB that
#                                         fills during the run (root only)
#   fault_frozen_cell SERVER [held]       the target stopped (SIGSTOP) under the
#                                         import with WENDRO_TIMEOUT=3: MariaDB's
#                                         read timeout ends the statement; "held"
#                                         keeps it stopped until the run has ended
#   fault_matrix                          every moment on both servers, and the
#                                         cells above
#
# Each cell prints one line of the matrix and returns 1 when a check failed;
# fault_matrix prints the table and sets FAULT_PASSED and FAULT_FAILED.
# shellcheck shell=bash

# What the matrix needs beyond the build and the servers: the checker, and
# ps to find the server's processes.
FAULT_PACKAGES=(python3-minimal procps)

FAULT_WORK=""
FAULT_SQLRUN=""
FAULT_WENDRO=""
FAULT_ENCIPHER=""
FAULT_KEY="Flt7Key"
FAULT_PASSED=0
FAULT_FAILED=0
FAULT_TABLES=(Zcs1140Trm Zcs401Zls Zcs119Mst Zcs119Msd Zcs110Ttb Zcs112Tta)

# The generated installation: small enough for CI, large enough that every
# phase has rows to be cut in, two tenants, two menus on some key positions,
# and a grid that still has room for every terminal.
FAULT_SOURCE_SIZES=(--terminals 150 --balance-tables 20 --balance-positions 10 --keyboard-tables 12
  --keyboard-keys 80)
FAULT_TENANTS=2

# The moments: name, statement fragment, execution at which the server dies.
# Keys and positions go out many rows to a statement inside a batch: 1,920
# keys in 60 statements of 32 rows; 400 positions in statements of a
# position's copies while lookups stand between them, in 13 of 32 rows
# where none do. The moment falls inside a statement of several rows on
# either count.
FAULT_MOMENTS=(
  "terminals|INSERT INTO Zcsystem.Zcs1140Trm|60"
  "readers|INSERT INTO Zcsystem.Zcs401Zls|150"
  "balance heads|INSERT INTO Zcsystem.Zcs119Mst|13"
  "positions|INSERT INTO Zcsystem.Zcs119Msd|9"
  "keyboard heads|INSERT INTO Zcsystem.Zcs110Ttb|9"
  "keys|INSERT INTO Zcsystem.Zcs112Tta|31"
  "read-back|FROM ZCSYSTEM.Zcs119Msd WHERE|5"
)

fault_setup() {
  FAULT_WORK="$1" FAULT_SQLRUN="$2" FAULT_WENDRO="$3" FAULT_ENCIPHER="$4"
  mkdir -p "$FAULT_WORK"
  if ! g++ -std=c++20 -O1 -shared -fPIC -o "$FAULT_WORK/statement_pause.so" \
    "$WENDRO_ROOT/tests/faults/statement_pause.cpp" -ldl >"$FAULT_WORK/build.log" 2>&1 ||
    ! g++ -std=c++20 -O1 -o "$FAULT_WORK/generate" "$WENDRO_ROOT/bench/generate.cpp" -lodbc \
      >>"$FAULT_WORK/build.log" 2>&1; then
    tail -n 20 "$FAULT_WORK/build.log"
    return 1
  fi
  cat >"$FAULT_WORK/source.ini" <<EOF
[FSRC]
Driver=SQLite3
Database=$FAULT_WORK/source.db
JournalMode=WAL

EOF
  rm -f "$FAULT_WORK/source.db"
  local files=()
  mapfile -t files < <(schema_file sqlite source)
  # Two terminals in both source tables whose readers come once as external
  # and once as internal (the device types of their two rows differ), read
  # last from Zcs1140Trm and first from Zcs114Tsm (SQLite reads a table in
  # rowid order): a reader whose internal line gave up its place and the
  # next external one taking it would move on every run.
  cat >"$FAULT_WORK/two_kinds.sql" <<'EOF'
INSERT INTO Zcs1140Trm (TrmNam, TrmMod) VALUES ('TRA001', '3590-002');
INSERT INTO Zcs1140Trm (TrmNam, TrmMod) VALUES ('TRA002', '3418-001');
INSERT INTO Zcs114Tsm (rowid, TsmNam, TsmTyp) VALUES (-2, 'TRA001', '3418-001');
INSERT INTO Zcs114Tsm (rowid, TsmNam, TsmTyp) VALUES (-1, 'TRA002', '3689-010');
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsAdr) VALUES ('TRA001', '1', '1');
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsAdr) VALUES ('TRA002', '1', '1');
EOF
  (
    export ODBCINI="$FAULT_WORK/source.ini"
    "$FAULT_SQLRUN" FSRC exec "${files[@]}" && "$FAULT_WORK/generate" FSRC source "${FAULT_SOURCE_SIZES[@]}" &&
      "$FAULT_SQLRUN" FSRC exec "$FAULT_WORK/two_kinds.sql"
  ) >>"$FAULT_WORK/build.log" 2>&1 || {
    tail -n 20 "$FAULT_WORK/build.log"
    return 1
  }
}

# The target server's process: killed with every process it started, as a
# power cut would leave it (a server that acknowledged commits it had not yet
# written loses them).
fault_server_pid() {
  local server="$1"
  if [[ "$server" == postgres ]]; then
    head -n 1 "$WENDRO_PG_DIR/data/postmaster.pid" 2>/dev/null
  else
    cat "$WENDRO_MY_TARGET_DIR/server.pid" 2>/dev/null
  fi
}

fault_kill_server() {
  local server="$1" pid children waited=0
  pid="$(fault_server_pid "$server")"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  children="$(ps -o pid= --ppid "$pid" 2>/dev/null | tr -d ' ' | tr '\n' ' ')"
  kill -9 "$pid" 2>/dev/null || true
  for child in $children; do kill -9 "$child" 2>/dev/null || true; done
  while kill -0 "$pid" 2>/dev/null && [[ "$waited" -lt 100 ]]; do
    sleep 0.05
    waited=$((waited + 1))
  done
  if [[ "$server" == postgres ]]; then
    # Backends may outlive their postmaster for a moment; the new server
    # waits for none of them.
    waited=0
    for child in $children; do
      while kill -0 "$child" 2>/dev/null && [[ "$waited" -lt 100 ]]; do
        sleep 0.05
        waited=$((waited + 1))
      done
    done
  fi
}

fault_start_server() {
  local server="$1"
  if [[ "$server" == postgres ]]; then
    pg_start_server >/dev/null
    return
  fi
  local dir="$WENDRO_MY_TARGET_DIR" options=() waited=0
  mapfile -t options < <(my_server_options "$dir")
  rm -f "$dir/server.pid"
  my_as_owner "$dir" mariadbd "${options[@]}" >>"$dir/mariadbd.out" 2>&1 </dev/null &
  until my_admin "$dir" -e 'SELECT 1' >/dev/null 2>&1 </dev/null; do
    waited=$((waited + 1))
    [[ "$waited" -le 600 ]] || return 1
    sleep 0.1
  done
}

# A fresh target database with the schema script and the generated tenants and
# type balance tables; the odbc.ini and credentials of the cell's root.
fault_target() {
  local server="$1" root="$2"
  make_tool_root "$root"
  cp "$FAULT_WORK/source.ini" "$root/odbc.ini"
  local login password db_system
  if [[ "$server" == postgres ]]; then
    login="$WENDRO_PG_USER" password="$WENDRO_PG_PASSWORD" db_system=POSTGRESQL
    PGPASSWORD="$WENDRO_PG_PASSWORD" "$WENDRO_PG_BIN/psql" -h "$WENDRO_PG_DIR" -p "$WENDRO_PG_PORT" \
      -U "$WENDRO_PG_USER" -d postgres -Atq -v ON_ERROR_STOP=1 -c "DROP DATABASE IF EXISTS faults_tgt" \
      -c "CREATE DATABASE faults_tgt ENCODING 'UTF8' TEMPLATE template0" </dev/null >>"$root/setup.log" 2>&1 ||
      return 1
    cat >>"$root/odbc.ini" <<EOF
[FTGT]
Driver=PostgreSQL ANSI
Servername=$WENDRO_PG_DIR
Port=$WENDRO_PG_PORT
Database=faults_tgt
Username=$WENDRO_PG_USER
Password=$WENDRO_PG_PASSWORD
ConnSettings=SET search_path TO zcsystem, public; SET client_encoding TO 'WIN1252'
CommLog=0
EOF
    printf 'CREATE SCHEMA zcsystem;\n' >"$root/schema.sql"
  else
    login="$WENDRO_MY_USER" password="$WENDRO_MY_PASSWORD" db_system=MARIADB
    my_admin "$WENDRO_MY_TARGET_DIR" -e "DROP DATABASE IF EXISTS ZCSYSTEM;
      CREATE DATABASE ZCSYSTEM CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;" </dev/null >>"$root/setup.log" 2>&1 ||
      return 1
    cat >>"$root/odbc.ini" <<EOF
[FTGT]
Driver=MariaDB Unicode
SERVER=localhost
SOCKET=$WENDRO_MY_TARGET_DIR/socket
DATABASE=ZCSYSTEM
USER=$WENDRO_MY_USER
PASSWORD=$WENDRO_MY_PASSWORD
CHARSET=latin1
OPTION=2
EOF
    : >"$root/schema.sql"
  fi
  local files=()
  mapfile -t files < <(schema_file "$([[ "$server" == postgres ]] && printf postgresql || printf mariadb)" target)
  (
    export ODBCINI="$root/odbc.ini"
    "$FAULT_SQLRUN" FTGT exec "$root/schema.sql" "${files[@]}" &&
      "$FAULT_WORK/generate" FTGT target --tenants "$FAULT_TENANTS"
  ) >>"$root/setup.log" 2>&1 || return 1
  # The test servers acknowledge commits before they write them (PostgreSQL
  # within 0.6 s, MariaDB once a second): the target's own rows must be on
  # disk before a kill, or the tenants would go with it.
  sleep 1.5
  WENDRO_CIPHER_KEY="$FAULT_KEY" write_credentials "$FAULT_ENCIPHER" "$root/Files/Quorvalis.Ini" "$login" "$password" \
    "$db_system"
}

# Every target row, one line each, "<table> | <columns...>", sorted.
fault_dump() {
  local root="$1" out="$2" table
  : >"$out.unsorted"
  for table in "${FAULT_TABLES[@]}"; do
    ODBCINI="$root/odbc.ini" "$FAULT_SQLRUN" FTGT query "SELECT * FROM $table" | sed "s/^/$table | /" >>"$out.unsorted"
  done
  LC_ALL=C sort "$out.unsorted" >"$out"
  rm -f "$out.unsorted"
}

# One run of the tool in the cell's root (further arguments: environment
# settings for it); its pid goes to <name>.pid, its account, not-taken file
# and run log are kept as <name>.account, <name>.names and <name>.log.
fault_run() {
  local root="$1" name="$2"
  shift 2
  rm -f "$root/Quorvalis_php/log/"* "$root/$name.pid"
  (
    cd "$root/run/work" || exit 1
    printf '%s\n' "$BASHPID" >"$root/$name.pid"
    exec env ODBCINI="$root/odbc.ini" WENDRO_CIPHER_KEY="$FAULT_KEY" WENDRO_PROGRESS=0 WENDRO_CODEPAGE=CP1252 "$@" "$FAULT_WENDRO" FSRC FTGT \
      </dev/null >"$root/$name.console" 2>&1
  )
  local rc=$?
  cp "$root/Quorvalis_php/log/WendroRun#Bilanz.txt" "$root/$name.account" 2>/dev/null || : >"$root/$name.account"
  cp "$root/Quorvalis_php/log/WendroRun#NichtUebernommen.txt" "$root/$name.names" 2>/dev/null || : >"$root/$name.names"
  cp "$root/Quorvalis_php/log/WendroRun#Log.txt" "$root/$name.log" 2>/dev/null || : >"$root/$name.log"
  return "$rc"
}

# The fault-free reference of a server: the target after one whole run.
fault_reference() {
  local server="$1" root="$FAULT_WORK/$1-reference"
  [[ -f "$root/reference.rows" ]] && return 0
  fault_target "$server" "$root" || return 1
  fault_run "$root" reference || return 1
  fault_dump "$root" "$root/reference.rows"
}

# The cell's fault-free reference, and its own target made afresh in root;
# a failure is the cell's table row.
fault_prepare() {
  local server="$1" label="$2" root="$3"
  if ! fault_reference "$server"; then
    printf '| %s | %s | reference run failed | | | no |\n' "$label" "$server"
    return 1
  fi
  rm -rf "$root"
  if ! fault_target "$server" "$root"; then
    printf '| %s | %s | target could not be made | | | no |\n' "$label" "$server"
    return 1
  fi
}

# Waits (60 s at most) until the tool of root's run1, whose run went to the
# background as run, stops at its paused statement, or the run ends:
# FAULT_TOOL is then the tool's pid, FAULT_STATE "T" when it stopped.
fault_wait_paused() {
  local root="$1" run="$2" waited=0
  FAULT_TOOL="" FAULT_STATE=""
  while [[ "$waited" -lt 1200 ]]; do
    [[ -n "$FAULT_TOOL" ]] || FAULT_TOOL="$(cat "$root/run1.pid" 2>/dev/null || true)"
    FAULT_STATE=""
    [[ -n "$FAULT_TOOL" ]] && FAULT_STATE="$(awk '{print $3}' "/proc/$FAULT_TOOL/stat" 2>/dev/null || true)"
    [[ "$FAULT_STATE" == T ]] && break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.05
    waited=$((waited + 1))
  done
}

# The second run after the fault and the check of both runs' rows (run1.rows
# dumped by the cell) against the reference, into root/check.txt: the
# check's status.
fault_check_second_run() {
  local server="$1" label="$2" root="$3"
  fault_run "$root" run2 || true
  fault_dump "$root" "$root/run2.rows"
  python3 "$WENDRO_ROOT/scripts/fault_check.py" "$label" "$server" "$FAULT_WORK/$server-reference/reference.rows" \
    "$root" >"$root/check.txt" 2>&1
}

fault_cell() {
  local server="$1" moment="$2" fragment="$3" at="$4" mode="${5:-restarted}"
  local label="$moment"
  [[ "$mode" == down ]] && label="$moment (left down)"
  [[ "$mode" == tool ]] && label="$moment (tool killed)"
  local root
  root="$FAULT_WORK/$server-$(tr -c 'a-z0-9\n' '_' <<<"$label")"
  fault_prepare "$server" "$label" "$root" || return 1
  # The first run, stopped at its moment: the server dies, comes back (or
  # not yet), and the run goes on.
  # (Its shell's word on a killed tool goes nowhere: the cell reports.)
  fault_run "$root" run1 LD_PRELOAD="$FAULT_WORK/statement_pause.so" WENDRO_PAUSE_STATEMENT="$fragment" \
    WENDRO_PAUSE_AT="$at" 2>/dev/null &
  local run=$!
  fault_wait_paused "$root" "$run"
  local tool="$FAULT_TOOL" state="$FAULT_STATE"
  local reached=0
  if [[ "$state" == T && "$mode" == tool ]]; then
    reached=1
    kill -9 "$tool"
  elif [[ "$state" == T ]]; then
    reached=1
    fault_kill_server "$server"
    [[ "$mode" == down ]] || fault_start_server "$server" || true
    kill -CONT "$tool"
  fi
  wait "$run" || true
  if [[ "$mode" == down ]]; then fault_start_server "$server" || true; fi
  if [[ "$reached" != 1 ]]; then
    printf '| %s | %s | the run never reached the moment | | | no |\n' "$label" "$server"
    return 1
  fi
  fault_dump "$root" "$root/run1.rows"
  fault_check_second_run "$server" "$label" "$root"
  local rc=$?
  head -n 1 "$root/check.txt"
  [[ "$rc" -eq 0 ]] || sed -n '2,40p' "$root/check.txt" | sed 's/^/    /'
  return "$rc"
}

# The grid places, one line each: "<terminal> | <page> | <column> | <row>",
# "<terminal> | <reader> | <page> | ...", sorted.
fault_places() {
  local root="$1" out="$2"
  {
    ODBCINI="$root/odbc.ini" "$FAULT_SQLRUN" FTGT query "SELECT TrmNam, TrmSei, TrmSpa, TrmZei FROM Zcs1140Trm"
    ODBCINI="$root/odbc.ini" "$FAULT_SQLRUN" FTGT query "SELECT ZlsTrm, ZlsLes, ZlsSei, ZlsSpa, ZlsZei FROM Zcs401Zls"
  } | LC_ALL=C sort >"$out"
}

# A second fault-free run on the reference: every grid place stays, and the
# target with it.
fault_second_run_cell() {
  local server="$1" label="second fault-free run" root="$FAULT_WORK/$1-second-run"
  rm -rf "$root"
  if ! fault_target "$server" "$root" || ! fault_run "$root" run1; then
    printf '| %s | %s | first run failed | | | no |\n' "$label" "$server"
    return 1
  fi
  fault_places "$root" "$root/run1.places"
  fault_dump "$root" "$root/run1.rows"
  fault_run "$root" run2 || true
  fault_places "$root" "$root/run2.places"
  fault_dump "$root" "$root/run2.rows"
  local moved places equal=yes rc=0
  places="$(grep -c . "$root/run1.places")"
  moved="$(LC_ALL=C comm -23 "$root/run1.places" "$root/run2.places" | grep -c . || true)"
  cmp -s "$root/run1.rows" "$root/run2.rows" || equal=no
  [[ "$moved" -eq 0 && "$equal" == yes ]] || rc=1
  grep -q "ERGEBNIS: Alles übernommen und geprüft." <(iconv -f CP1252 -t UTF-8 "$root/run2.account") || rc=1
  printf '| %s | %s | %s of %s places moved | | | %s |\n' "$label" "$server" "$moved" "$places" "$equal"
  return "$rc"
}

# The log folder on a tmpfs of 16 KiB (a page of 4 KiB for each of the run's
# files) that fills during the run, WENDRO_EXIT=ERGEBNIS: every row still
# arrives, the console names each incomplete file with the lines it lost,
# the exit status is 2 however clean the import was, and the second run on
# the roomy folder is checked as in fault_cell. Root only (mount).
fault_full_log_cell() {
  local server="$1" label="log folder fills up (16 KiB)" root="$FAULT_WORK/$1-full-log"
  if [[ "$(id -u)" -ne 0 ]]; then
    printf '| %s | %s | left out: not root, no tmpfs | | | |\n' "$label" "$server"
    return 0
  fi
  fault_prepare "$server" "$label" "$root" || return 1
  local folder="$root/Quorvalis_php/log" rc1=0 problem="" files
  if ! mount -t tmpfs -o size=16k tmpfs "$folder"; then
    printf '| %s | %s | no tmpfs mounted | | | no |\n' "$label" "$server"
    return 1
  fi
  fault_run "$root" run1 WENDRO_EXIT=ERGEBNIS || rc1=$?
  umount "$folder"
  # The console speaks the terminal's encoding (UTF-8 here), not the code page.
  files="$(grep -c '^Datei .* unvollständig: [0-9]* Zeilen\? nicht geschrieben$' "$root/run1.console" || true)"
  [[ "$rc1" -eq 2 ]] || problem="exit status $rc1, not 2"
  [[ -n "$problem" || "$files" -gt 0 ]] || problem="no incomplete file named on the console"
  fault_dump "$root" "$root/run1.rows"
  cmp -s "$FAULT_WORK/$server-reference/reference.rows" "$root/run1.rows" || problem="${problem:-rows missing after run 1}"
  fault_check_second_run "$server" "$label" "$root"
  local rc=$?
  if [[ -n "$problem" ]]; then
    printf '| %s | %s | %s | | | no |\n' "$label" "$server" "$problem"
    sed 's/^/    /' "$root/run1.console" | head -n 8
    return 1
  fi
  head -n 1 "$root/check.txt" | sed "s/^| [^|]* |/| $label, exit 2, $files files named incomplete |/"
  [[ "$rc" -eq 0 ]] || sed -n '2,40p' "$root/check.txt" | sed 's/^/    /'
  return "$rc"
}

# Two runs started at the same moment into one target, each from a working
# area of its own: one imports, the other finds the target held and ends
# with -1 before it writes there; the target is the fault-free run's.
fault_two_runs_cell() {
  local server="$1" label="two runs at once" root="$FAULT_WORK/$1-two-runs"
  rm -rf "$root-twin"
  fault_prepare "$server" "$label" "$root" || return 1
  cp -a "$root" "$root-twin"
  fault_run "$root" run1 &
  local first=$!
  fault_run "$root-twin" run1 &
  local second=$!
  local rc1=0 rc2=0
  wait "$first" || rc1=$?
  wait "$second" || rc2=$?
  fault_dump "$root" "$root/run1.rows"
  local refused="" clean="" rc=0 equal=yes
  for dir in "$root" "$root-twin"; do
    if grep -q "Ziel-Datenbank von einem anderen Lauf gesperrt - Lauf beendet, nichts importiert" \
      <(iconv -f CP1252 -t UTF-8 "$dir/run1.console") &&
      grep -q "Ziel-Datenbank von einem anderen Lauf gesperrt -> Lauf beendet, nichts importiert." \
        <(iconv -f CP1252 -t UTF-8 "$dir/run1.log"); then
      refused+="x"
    fi
    grep -q "ERGEBNIS: Alles übernommen und geprüft." <(iconv -f CP1252 -t UTF-8 "$dir/run1.account") && clean+="x"
  done
  cmp -s "$FAULT_WORK/$server-reference/reference.rows" "$root/run1.rows" || equal=no
  # One exit status 0 and one -1 (255 to the shell).
  [[ "$refused" == x && "$clean" == x && "$equal" == yes && $((rc1 + rc2)) -eq 255 ]] || rc=1
  printf '| %s | %s | exit %s and %s, %s refused, %s clean | | | %s |\n' "$label" "$server" "$rc1" "$rc2" \
    "${#refused}" "${#clean}" "$equal"
  return "$rc"
}

# The server's processes: PostgreSQL's server and every backend under it,
# MariaDB's one process.
fault_server_pids() {
  local pid
  pid="$(fault_server_pid "$1")"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  printf '%s ' "$pid"
  [[ "$1" == postgres ]] && ps -o pid= --ppid "$pid" 2>/dev/null | tr -d ' ' | tr '\n' ' '
  return 0
}

# The target stopped (SIGSTOP) under the reader import with WENDRO_TIMEOUT=3.
# Without "held" (MariaDB): the statement under way fails within the timeout
# while the server is still frozen, as a lost connection named as the
# timeout; the server then goes on (SIGCONT) and the check reads back. With
# "held" the server stays frozen until the run has ended: the watch on the
# waiting call ends it within a bound, with exit status -1 and an account
# that names the timeout (the rows not reached unnamed, the account naming
# where it ended); then the server goes on. Either way the second run is
# checked as in fault_cell.
fault_frozen_cell() {
  local server="$1" held="${2:-}" label="readers (frozen, WENDRO_TIMEOUT=3)" root="$FAULT_WORK/$1-frozen${2:-}"
  [[ -n "$held" ]] && label="readers (frozen until the run ends, WENDRO_TIMEOUT=3)"
  fault_prepare "$server" "$label" "$root" || return 1
  fault_run "$root" run1 WENDRO_TIMEOUT=3 LD_PRELOAD="$FAULT_WORK/statement_pause.so" \
    WENDRO_PAUSE_STATEMENT="INSERT INTO Zcsystem.Zcs401Zls" WENDRO_PAUSE_AT=150 2>/dev/null &
  local run=$!
  local pids waited=0
  fault_wait_paused "$root" "$run"
  local tool="$FAULT_TOOL" state="$FAULT_STATE"
  if [[ "$state" != T ]]; then
    wait "$run" || true
    printf '| %s | %s | the run never reached the moment | | | no |\n' "$label" "$server"
    return 1
  fi
  pids="$(fault_server_pids "$server")"
  # shellcheck disable=SC2086
  kill -STOP $pids
  local frozen_at
  frozen_at="$(date +%s)"
  kill -CONT "$tool"
  local seconds=-1 log="$root/Quorvalis_php/log/WendroRun#Log.txt" rc1=0 problem=""
  waited=0
  if [[ -n "$held" ]]; then
    # The run ends by itself: 3 s, the drivers' grace, the cancel's grace,
    # and the batch's rows named first.
    while kill -0 "$run" 2>/dev/null && [[ "$waited" -lt 600 ]]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if kill -0 "$run" 2>/dev/null; then
      problem="the run did not end within 60 s of the freeze"
      kill -9 "$tool" 2>/dev/null || true
    fi
    wait "$run" || rc1=$?
    seconds=$(($(date +%s) - frozen_at))
    # shellcheck disable=SC2086
    kill -CONT $pids
    if [[ -z "$problem" && "$rc1" -ne 255 ]]; then problem="exit status $rc1, not -1"; fi
    if [[ -z "$problem" ]] && ! LC_ALL=C grep -qF $'ERGEBNIS: Lauf nicht beendet (Zeit\xfcberschreitung nach 3 s)' "$root/run1.account"; then
      problem="the account does not name the timeout"
    fi
  else
    # The run log names the failed statement once the timeout has passed.
    while [[ "$waited" -lt 300 ]]; do
      if grep -q ', ERROR: 2013,' "$log" 2>/dev/null; then
        seconds=$(($(date +%s) - frozen_at))
        break
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
    # shellcheck disable=SC2086
    kill -CONT $pids
    wait "$run" || true
    if [[ "$seconds" -lt 0 ]]; then problem="no statement failed within 30 s of the freeze"; fi
    if [[ -z "$problem" ]] && ! LC_ALL=C grep -qF $'Zeit\xfcberschreitung nach 3 s' "$root/run1.names"; then
      problem="no row is named with the timeout"
    fi
  fi
  fault_dump "$root" "$root/run1.rows"
  fault_check_second_run "$server" "$label" "$root"
  local rc=$?
  if [[ -n "$problem" ]]; then
    printf '| %s | %s | %s | | | no |\n' "$label" "$server" "$problem"
    return 1
  fi
  local how="failed after"
  [[ -n "$held" ]] && how="ended after"
  head -n 1 "$root/check.txt" | sed "s/^| [^|]* |/| $label, $how ${seconds} s |/"
  [[ "$rc" -eq 0 ]] || sed -n '2,40p' "$root/check.txt" | sed 's/^/    /'
  return "$rc"
}

fault_matrix() {
  FAULT_PASSED=0
  FAULT_FAILED=0
  printf '| moment | server | rows missing after run 1 | named | false alarms | second run equal |\n'
  printf '|---|---|---|---|---|---|\n'
  local server entry name fragment at cell
  for server in postgres mariadb; do
    for entry in "${FAULT_MOMENTS[@]}"; do
      IFS='|' read -r name fragment at <<<"$entry"
      if fault_cell "$server" "$name" "$fragment" "$at"; then
        FAULT_PASSED=$((FAULT_PASSED + 1))
      else
        FAULT_FAILED=$((FAULT_FAILED + 1))
      fi
    done
  done
  for server in postgres mariadb; do
    for cell in fault_two_runs_cell fault_second_run_cell fault_full_log_cell; do
      if "$cell" "$server"; then
        FAULT_PASSED=$((FAULT_PASSED + 1))
      else
        FAULT_FAILED=$((FAULT_FAILED + 1))
      fi
    done
  done
  for cell in "mariadb" "mariadb held" "postgres held"; do
    # shellcheck disable=SC2086
    if fault_frozen_cell $cell; then
      FAULT_PASSED=$((FAULT_PASSED + 1))
    else
      FAULT_FAILED=$((FAULT_FAILED + 1))
    fi
  done
  local extra
  for extra in down tool; do
    if fault_cell postgres positions "INSERT INTO Zcsystem.Zcs119Msd" 9 "$extra"; then
      FAULT_PASSED=$((FAULT_PASSED + 1))
    else
      FAULT_FAILED=$((FAULT_FAILED + 1))
    fi
  done
}
