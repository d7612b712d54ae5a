#!/usr/bin/env bash
# Measures whole migration runs on synthetic installations of growing size,
# on SQLite, PostgreSQL and MariaDB, against a set-based SQL baseline, and splits
# the instructions of one small run between the tool's own code and the
# ODBC layers below it.
#
#   scripts/bench.sh [options]
#
#   --scale F          size S as a share of the "large" installation (5,000
#                      terminals, 500 balance tables of 40 positions, 300
#                      keyboard tables of 120 keys); default 0.25, so that 4S
#                      is the large installation
#   --sizes "1 2 4"    multiples of S to run
#   --runs N           runs per size and database (default 3; the median counts)
#   --durable-runs N   runs per size on postgresql-durable (default: --runs);
#                      a durable server waits for the disk at every commit
#   --databases "sqlite postgresql postgresql-durable mariadb-durable"
#                      postgresql: a server without durability (fsync and
#                      synchronous_commit off); postgresql-durable: one with
#                      the server's defaults (both on), as in production;
#                      mariadb-durable: source and target on two private
#                      MariaDB servers with the default durability
#                      (innodb_flush_log_at_trx_commit=1), without a baseline
#   --no-counts        leave out the extra run per size and build that counts
#                      statements and round trips per target row (statement
#                      executions by a preloaded counter, the process's
#                      socket sends by strace -f -c)
#   --tenants N        tenants of the target (default 3)
#   --grid-series "150 300 600 1200"
#                      terminal-only installations (no balance or keyboard
#                      tables) around the point where the 600 grid places run
#                      out; "" leaves them out
#   --streaming        also measure the peak memory with drivers that stream
#                      the source's result sets (SQLite StepAPI=1, psqlODBC
#                      UseDeclareFetch=1), one run per size
#   --callgrind-scale F
#                      size of the callgrind run (default 0.05; 0 leaves it
#                      out)
#   --callgrind-databases "sqlite"
#                      the databases of the callgrind run; with postgresql
#                      the profile holds the tool process only, not the
#                      server
#   --batches "1 16 64 256 1024"
#                      after the runs of each size, one run of the new build
#                      per number of target rows per commit (WENDRO_BATCH), for
#                      the curve that chooses the default; "" leaves them out
#   --no-baseline      leave out the set-based baseline
#   --no-indexes       source and target without the indexes of the schema
#                      scripts (schemas/), their unique keys kept
#   --no-keys          the target also without the unique keys of its balance
#                      and keyboard tables (CONSTRAINT ... UNIQUE), as a
#                      target without the README's keys has them
#   --wendro FILE      an earlier build, measured side by side with the one
#                      just built: each run of the new build is paired with a
#                      run of FILE on the same fresh target, in alternating
#                      order, so that the machine's noise falls on both alike;
#                      both must leave the same target rows, transfer files
#                      and run log (also profiled when the callgrind run is on)
#
# Installs what it needs (as root; otherwise it prints the apt-get line, and
# goes on without the picture and the callgrind run when only gnuplot-nox or
# valgrind are missing), builds in Release into build-bench/ (or
# WENDRO_BENCH_BUILD_DIR), works in build-bench/bench-run/ (WENDRO_BENCH_DIR) and
# writes the figures to build-bench/bench-run/results.md, each run's verdict
# (the account's ERGEBNIS line) beside them, with the scaling over the sizes
# drawn by gnuplot into build-bench/bench-run/scaling.png. The databases are
# made by the schema scripts of schemas/.
set -euo pipefail

# The whole script is one compound command, read before it runs: a long
# measurement is not disturbed when the file changes meanwhile.
{

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$WENDRO_ROOT"

scale=0.25
sizes="1 2 4"
runs=3
durable_runs=""
databases="sqlite postgresql postgresql-durable mariadb-durable"
counts=1
tenants=3
grid_series="150 300 600 1200"
streaming=0
callgrind_scale=0.05
callgrind_databases="sqlite"
baseline=1
indexes=1
keys=1
wendro_old=""
batches=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --scale) scale="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --durable-runs) durable_runs="$2"; shift 2 ;;
    --databases) databases="$2"; shift 2 ;;
    --tenants) tenants="$2"; shift 2 ;;
    --grid-series) grid_series="$2"; shift 2 ;;
    --streaming) streaming=1; shift ;;
    --callgrind-scale) callgrind_scale="$2"; shift 2 ;;
    --callgrind-databases) callgrind_databases="$2"; shift 2 ;;
    --batches) batches="$2"; shift 2 ;;
    --no-baseline) baseline=0; shift ;;
    --no-counts) counts=0; shift ;;
    --no-indexes) indexes=0; shift ;;
    --no-keys) keys=0; shift ;;
    --wendro) wendro_old="$(realpath "$2")"; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown option $1 (see --help)"; exit 2 ;;
  esac
done

# Absolute, since each run of the tool starts in a folder of its own.
build_dir="$(realpath -m "${WENDRO_BENCH_BUILD_DIR:-$WENDRO_ROOT/build-bench}")"
bench_dir="$(realpath -m "${WENDRO_BENCH_DIR:-$build_dir/bench-run}")"
wendro="$build_dir/Wendro"
sqlrun="$build_dir/tests/sqlrun"
encipher="$build_dir/wendro-encipher"
generate="$build_dir/bench/wendro-generate"
results="$bench_dir/results.tsv"
report="$bench_dir/results.md"
export WENDRO_CIPHER_KEY="BenchKey"
# The data sources deliver cp1252 (PostgreSQL client_encoding WIN1252,
# MariaDB latin1), so the tool is told so, as an installation would: the
# account then warns of no connection whose character set does not fit.
export WENDRO_CODEPAGE=CP1252
export ODBCINI="$bench_dir/odbc.ini"
bench_start=$(date +%s)

cleanup() { pg_stop; mariadb_stop; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step "Debian packages"
ensure_packages "${WENDRO_BUILD_PACKAGES[@]}" "${WENDRO_DRIVER_PACKAGES[@]}" "${WENDRO_SERVER_PACKAGES[@]}" \
  time python3 || exit 1
# The picture of the scaling and the instruction count only: where they
# cannot be installed (not root), the figures are measured without them.
ensure_packages gnuplot-nox || info "going on without the picture of the scaling"
if [[ "$counts" == 1 ]] && ! ensure_packages strace; then
  info "going on without the counts of statements and round trips"
  counts=0
fi
if [[ "$callgrind_scale" != 0 ]] && ! ensure_packages valgrind; then
  info "going on without the callgrind run"
  callgrind_scale=0
fi

step "Build ($(relative "$build_dir"), Release)"
run_logged "$build_dir/configure.log" cmake -S "$WENDRO_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DWENDRO_BUILD_BENCH=ON || exit 1
run_logged "$build_dir/build.log" cmake --build "$build_dir" -j "$WENDRO_JOBS" \
  --target Wendro wendro-encipher sqlrun wendro-generate || exit 1
info "built $(relative "$wendro"), $(relative "$generate")"
counter="$build_dir/count_statements.so"
if [[ "$counts" == 1 ]] && ! run_logged "$build_dir/counter.log" g++ -std=c++20 -O1 -shared -fPIC -o "$counter" \
  "$WENDRO_ROOT/bench/count_statements.cpp" -ldl; then
  info "going on without the counts of statements and round trips"
  counts=0
fi
if [[ -n "$wendro_old" ]]; then
  [[ -x "$wendro_old" ]] || { fail "no program $wendro_old"; exit 1; }
  info "side by side with $wendro_old (runs of kind old)"
fi

rm -rf "$bench_dir"
mkdir -p "$bench_dir"
printf 'db\tsize\tscale\tkind\trun\twall_s\tuser_s\tsys_s\tmaxrss_kb\trows\twal_syncs\tverdict\n' >"$results"

# The PostgreSQL server of a measured database: fast (fsync off) or durable.
pg_mode=""
use_pg_server() {
  local mode="$1"
  [[ "$pg_mode" == "$mode" ]] && return 0
  pg_stop
  pg_mode=""
  step "PostgreSQL server ($mode)"
  if [[ "$mode" == durable ]]; then pg_start durable || return 1; else pg_start || return 1; fi
  pg_mode="$mode"
}

# The two MariaDB servers, durable, started once.
my_running=0
use_my_server() {
  [[ "$my_running" == 1 ]] && return 0
  step "MariaDB servers (durable)"
  WENDRO_MY_FLUSH_AT_COMMIT=1 mariadb_start || return 1
  my_running=1
}

# The engine of a measured database name.
engine_of() { printf '%s' "${1%-durable}"; }

# ---------------------------------------------------------------------------
# Data sources. One odbc.ini for everything: BSRC, BTGT and BBASE point at
# the files or databases of the size being measured.

sqlite_dir="$bench_dir/sqlite"
mkdir -p "$sqlite_dir"

sqlite_block() {
  printf '[%s]\nDriver=SQLite3\nDatabase=%s\nJournalMode=WAL\nSyncPragma=NORMAL\n%s\n' "$1" "$2" "${3:-}"
}

pg_block() {
  local name="$1" database="$2" search_path="$3" extra="${4:-}"
  printf '[%s]\nDriver=PostgreSQL ANSI\nServername=%s\nPort=%s\nDatabase=%s\nUsername=%s\nPassword=%s\n' \
    "$name" "$WENDRO_PG_DIR" "$WENDRO_PG_PORT" "$database" "$WENDRO_PG_USER" "$WENDRO_PG_PASSWORD"
  printf "ConnSettings=SET search_path TO %s; SET client_encoding TO 'WIN1252'\nCommLog=0\nDebug=0\n%s\n" \
    "$search_path" "$extra"
}

# A MariaDB data source on the server in dir; with the database ZCSYSTEM
# unless told otherwise (the admin sources create and drop it).
my_block() {
  local name="$1" dir="$2" database="${3-ZCSYSTEM}"
  printf '[%s]\nDriver=MariaDB Unicode\nSOCKET=%s/socket\nUID=%s\nPWD=%s\nCHARSET=latin1\nOPTION=2\n' \
    "$name" "$dir" "$WENDRO_MY_USER" "$WENDRO_MY_PASSWORD"
  [[ -n "$database" ]] && printf 'DATABASE=%s\n' "$database"
  printf '\n'
}

# write_odbc_ini DB SOURCE TARGET BASELINE [SOURCE_EXTRA]: files (SQLite) or
# database names (PostgreSQL); MariaDB has one ZCSYSTEM on each server.
write_odbc_ini() {
  local db="$1" source="$2" target="$3" base="$4" extra="${5:-}"
  if [[ "$db" == mariadb ]]; then
    {
      my_block BMYSRCADMIN "$WENDRO_MY_SOURCE_DIR" ""
      my_block BMYTGTADMIN "$WENDRO_MY_TARGET_DIR" ""
      my_block BSRC "$WENDRO_MY_SOURCE_DIR"
      my_block BTGT "$WENDRO_MY_TARGET_DIR"
    } >"$ODBCINI"
  elif [[ "$db" == sqlite ]]; then
    { sqlite_block BSRC "$source" "$extra"; sqlite_block BTGT "$target"; sqlite_block BBASE "$base"; } >"$ODBCINI"
  else
    {
      pg_block BADMIN postgres public
      pg_block BSRC "$source" "zcsystem, public" "$extra"
      pg_block BTGT "$target" "zcsystem, public"
      pg_block BBASE "$base" "zcsystem, public"
    } >"$ODBCINI"
  fi
}

sql_file() {
  local file="$bench_dir/statements.sql"
  printf '%s;\n' "$@" >"$file"
  printf '%s' "$file"
}

pg_admin() { "$sqlrun" BADMIN exec "$(sql_file "$@")" >/dev/null; }

# An empty ZCSYSTEM on the MariaDB server of an admin data source.
my_fresh_database() {
  "$sqlrun" "$1" exec "$(sql_file "DROP DATABASE IF EXISTS ZCSYSTEM" \
    "CREATE DATABASE ZCSYSTEM CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")" >/dev/null
}

pg_fresh_database() {
  local name="$1" template="${2:-template0}"
  pg_admin "DROP DATABASE IF EXISTS $name" "CREATE DATABASE $name ENCODING 'UTF8' TEMPLATE $template"
}

# The schema script of a side (schemas/<database>/<side>.sql, the one an
# installation loads); with --no-indexes without its CREATE INDEX statements,
# the unique keys kept.
schema_script() {
  local db="$1" side="$2" file
  file="$(schema_file "$db" "$side")"
  if [[ "$indexes" == 0 ]]; then
    grep -v '^CREATE INDEX ' "$file" >"$bench_dir/schema-$db-$side.sql"
    file="$bench_dir/schema-$db-$side.sql"
  fi
  if [[ "$keys" == 0 && "$side" == target ]]; then
    perl -0pe 's/,\n\s*CONSTRAINT \w+ UNIQUE \([^)]*\)//g' "$file" >"$bench_dir/schema-$db-$side-nokeys.sql"
    file="$bench_dir/schema-$db-$side-nokeys.sql"
  fi
  printf '%s' "$file"
}

# Creates the tables of a side on a data source whose database is empty.
apply_schema() {
  local db="$1" dsn="$2" side="$3"
  "$sqlrun" "$dsn" exec "$(schema_script "$db" "$side")"
}

count_rows() {
  local dsn="$1" total=0 n table
  for table in Zcs1140Trm Zcs401Zls Zcs119Mst Zcs119Msd Zcs110Ttb Zcs112Tta; do
    n="$("$sqlrun" "$dsn" query "SELECT COUNT(*) FROM $table")"
    total=$((total + n))
  done
  printf '%s' "$total"
}

# The columns that the tool and the baseline must fill alike (the grid and
# Uvw columns are the baseline's to leave empty).
declare -A compare_columns=(
  [Zcs1140Trm]="TrmNam, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp, TrmLog, TrmPra, TrmSyn, TrmTon, TrmDau, TrmLst, TrmHst, TrmAlf, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf, TrmInt, TrmMod, TrmFnk, TrmDis, TrmTwc, TrmTwp, TrmTwa, TrmTwl, TrmIpa, TrmIps, TrmIpg, TrmIph, TrmIpt, TrmIpe, TrmIsr, TrmIsl, TrmIst, TrmIsm, TrmLiz, TrmMnd"
  [Zcs401Zls]="ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf, ZlsPro"
  [Zcs119Mst]="MstNam, MstTtp, MstDau, MstTxt, MstSta, MstErf, MstLiz, MstMnd"
  [Zcs119Msd]="MsdSal, MsdLfd, MsdAnz, MsdWrt, MsdSta, MsdErf, MsdSpl, MsdTxt, MsdLiz, MsdMnd"
  [Zcs110Ttb]="TtbNam, TtbTxt, TtbKtx, TtbSta, TtbErf, TtbArt, TtbTas, TtbTtp, TtbOnm, TtbOtx, TtbLiz, TtbMnd"
  [Zcs112Tta]="TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf, TtaF01, TtaF02, TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav, TtaLiz, TtaMnd"
)

# Tables whose rows differ between the tool's target and the baseline's.
compare_targets() {
  local differing="" table columns a b
  for table in Zcs1140Trm Zcs401Zls Zcs119Mst Zcs119Msd Zcs110Ttb Zcs112Tta; do
    columns="${compare_columns[$table]}"
    a="$("$sqlrun" BTGT query "SELECT $columns FROM $table ORDER BY $columns" | md5sum)"
    b="$("$sqlrun" BBASE query "SELECT $columns FROM $table ORDER BY $columns" | md5sum)"
    [[ "$a" == "$b" ]] || differing+=" $table"
  done
  printf '%s' "${differing# }"
}

# ---------------------------------------------------------------------------
# One size: source, target template and baseline template, then the runs.

tool_root="$bench_dir/root"

fresh_tool_root() {
  local db="$1"
  rm -rf "$tool_root"
  make_tool_root "$tool_root"
  if [[ "$db" == postgresql ]]; then
    write_credentials "$encipher" "$tool_root/Files/Quorvalis.Ini" "$WENDRO_PG_USER" "$WENDRO_PG_PASSWORD" POSTGRESQL
  elif [[ "$db" == mariadb ]]; then
    write_credentials "$encipher" "$tool_root/Files/Quorvalis.Ini" "$WENDRO_MY_USER" "$WENDRO_MY_PASSWORD" MARIADB
  else
    write_credentials "$encipher" "$tool_root/Files/Quorvalis.Ini" bench bench SQLITE
  fi
}

# Sets src, tgt_tpl, base_tpl, tgt, base for a size label.
names_for() {
  local db="$1" label="$2"
  local key="${label,,}"
  if [[ "$db" == sqlite ]]; then
    src="$sqlite_dir/src-$key.db"
    tgt_tpl="$sqlite_dir/tgt-$key-template.db"
    base_tpl="$sqlite_dir/base-$key-template.db"
    tgt="$sqlite_dir/tgt.db"
    base="$sqlite_dir/base.db"
  else
    src="bench_src_$key"
    tgt_tpl="bench_tgt_${key}_template"
    base_tpl="bench_base_${key}_template"
    tgt="bench_tgt"
    base="bench_base"
  fi
}

remove_sqlite() { local f; for f in "$@"; do rm -f "$f" "$f-wal" "$f-shm" "$f-journal"; done; }

prepare_size() {
  local db="$1" label="$2"
  shift 2
  local args=("$@")
  names_for "$db" "$label"
  size_args=("${args[@]}")
  if [[ "$db" == mariadb ]]; then
    write_odbc_ini mariadb "" "" ""
    my_fresh_database BMYSRCADMIN && my_fresh_database BMYTGTADMIN || return 1
    apply_schema "$db" BSRC source || return 1
    run_logged "$bench_dir/generate-$db-$label.log" "$generate" BSRC source "${args[@]}" --tenants "$tenants" ||
      return 1
    sed -n '1p' "$bench_dir/generate-$db-$label.log" | sed 's/^ */    /'
    return 0
  elif [[ "$db" == sqlite ]]; then
    remove_sqlite "$src" "$tgt_tpl" "$base_tpl"
    write_odbc_ini sqlite "$src" "$tgt_tpl" "$base_tpl"
  else
    write_odbc_ini postgresql "$src" "$tgt_tpl" "$base_tpl"
    pg_admin "DROP DATABASE IF EXISTS $base_tpl" "DROP DATABASE IF EXISTS $tgt_tpl" "DROP DATABASE IF EXISTS $src" &&
      pg_fresh_database "$src" && pg_fresh_database "$tgt_tpl" || return 1
  fi
  apply_schema "$db" BSRC source || return 1
  apply_schema "$db" BTGT target || return 1
  local log="$bench_dir/generate-$db-$label.log"
  run_logged "$log" "$generate" BSRC source "${args[@]}" --tenants "$tenants" || return 1
  "$generate" BTGT target "${args[@]}" --tenants "$tenants" >>"$log" || return 1
  sed -n '1p' "$log" | sed 's/^ */    /'
  if [[ "$db" == postgresql ]]; then
    # Statistics now, not whenever autovacuum comes round: the plans of the
    # source cursors (which have no ORDER BY) decide the order in which the
    # rows are exported, and that order must be the same in every run.
    "$sqlrun" BSRC exec "$(sql_file "ANALYZE")" && "$sqlrun" BTGT exec "$(sql_file "ANALYZE")" || return 1
  fi
  if [[ "$baseline" == 1 ]]; then
    # The baseline reads the same source rows from inside the target's
    # database: SQLite attaches the source file, PostgreSQL keeps a copy of
    # the source in the schema wsrc.
    if [[ "$db" == sqlite ]]; then
      cp "$tgt_tpl" "$base_tpl"
    else
      pg_fresh_database "$base_tpl" "$src" || return 1
      "$sqlrun" BBASE exec "$(sql_file "ALTER SCHEMA zcsystem RENAME TO wsrc")" || return 1
      apply_schema postgresql BBASE target || return 1
      "$generate" BBASE target "${args[@]}" --tenants "$tenants" >/dev/null || return 1
    fi
  fi
}

# Copies the template of the target (and of the baseline) for one run.
fresh_target() {
  local db="$1" which="$2"
  if [[ "$db" == mariadb ]]; then
    # No copy of a database on MariaDB: the target is made again.
    my_fresh_database BMYTGTADMIN && apply_schema mariadb BTGT target >/dev/null &&
      "$generate" BTGT target "${size_args[@]}" --tenants "$tenants" >/dev/null || return 1
    sync
  elif [[ "$db" == sqlite ]]; then
    if [[ "$which" == tool ]]; then
      remove_sqlite "$tgt"
      cp "$tgt_tpl" "$tgt"
    else
      remove_sqlite "$base"
      cp "$base_tpl" "$base"
    fi
    sync
  else
    if [[ "$which" == tool ]]; then pg_fresh_database "$tgt" "$tgt_tpl"; else pg_fresh_database "$base" "$base_tpl"; fi
    pg_admin "CHECKPOINT"
  fi
}

now() { date +%s.%N; }

# The server's WAL flushes so far (every commit on a durable server waits
# for one); the server counts a backend's flushes at the latest when it ends.
wal_syncs() { "$sqlrun" BADMIN query "SELECT wal_sync FROM pg_stat_wal"; }

# Runs the tool once on the prepared size; appends a line to results.tsv.
measure_tool() {
  local db="$1" label="$2" scale_text="$3" run="$4" source_extra="${5:-}" kind="${6:-tool}" batch="${7:-}"
  fresh_target "$db" tool
  write_odbc_ini "$db" "$src" "$tgt" "$base" "$source_extra"
  fresh_tool_root "$db"
  local before after start end rc times program="$wendro" syncs_before="" syncs=""
  [[ "$kind" == old ]] && program="$wendro_old"
  before="$(count_rows BTGT)"
  [[ "$db" == postgresql ]] && syncs_before="$(wal_syncs)"
  start="$(now)"
  set +e
  (cd "$tool_root/run/work" &&
    exec /usr/bin/time -f '%U %S %M' -o "$bench_dir/time.txt" env ${batch:+WENDRO_BATCH=$batch} "$program" BSRC BTGT \
      >"$bench_dir/console.txt" 2>&1)
  rc=$?
  set -e
  end="$(now)"
  if [[ "$rc" -ne 0 ]]; then
    fail "Wendro ended with exit status $rc ($db, $label)"
    cat "$bench_dir/console.txt"
    return 1
  fi
  after="$(count_rows BTGT)"
  [[ -n "$syncs_before" ]] && syncs="$(($(wal_syncs) - syncs_before))"
  read -r user system rss <"$bench_dir/time.txt"
  times="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')"
  local verdict
  verdict="$(run_verdict)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$result_db" "$label" "$scale_text" "$kind" "$run" \
    "$times" "$user" "$system" "$rss" "$((after - before))" "$syncs" "$verdict" >>"$results"
  info "$kind run $run: ${times} s, CPU ${user} + ${system} s, peak ${rss} KiB, $((after - before)) rows${syncs:+, $syncs WAL flushes}"
  info "  $verdict"
  cp "$tool_root/Quorvalis_php/log/WendroRun#Log.txt" "$bench_dir/runlog-$result_db-$label.txt" 2>/dev/null || true
  [[ -n "$wendro_old" && ( "$kind" == old || "$kind" == tool ) ]] && result_digest >"$bench_dir/digest-$kind.txt"
  return 0
}

# The verdict line of the run's account, in UTF-8 (the account is in the
# tool's code page, cp1252 here).
run_verdict() {
  local line
  line="$(grep -a -m1 '^ERGEBNIS:' "$tool_root/Quorvalis_php/log/WendroRun#Bilanz.txt" 2>/dev/null | tr -d '\r' |
    iconv -f CP1252 -t UTF-8 2>/dev/null || true)"
  printf '%s' "${line:-ERGEBNIS: (no account)}"
}

# One line per target table, transfer file, run log and account, with a
# checksum of its content: every row and column of the tables (in key order),
# the files as written.
result_digest() {
  local table columns file
  for table in Zcs1140Trm Zcs401Zls Zcs119Mst Zcs119Msd Zcs110Ttb Zcs112Tta; do
    columns="${compare_columns[$table]}"
    printf '%s %s\n' "$table" "$("$sqlrun" BTGT query "SELECT * FROM $table ORDER BY $columns" | md5sum | cut -c1-32)"
  done
  for file in "$tool_root"/run/work/*; do
    [[ -f "$file" ]] && printf '%s %s\n' "${file##*/}" "$(md5sum <"$file" | cut -c1-32)"
  done
  # The account's start and end times differ from run to run.
  for file in "$tool_root"/Quorvalis_php/log/*; do
    [[ -f "$file" ]] && printf '%s %s\n' "${file##*/}" "$(grep -av '^\(Beginn\|Ende\) ' "$file" | md5sum | cut -c1-32)"
  done
  return 0
}

same_results="$bench_dir/same-results.txt"
: >"$same_results"
counts_file="$bench_dir/counts.txt"
: >"$counts_file"

# One run of a build, not timed, that counts its statement executions (every
# SQLExecute and SQLExecDirect of the process, source and target alike) and
# the sends of its sockets (sendto and sendmsg, one per message to a server),
# each over the target rows the run wrote.
measure_counts() {
  local db="$1" label="$2" kind="$3" program="$wendro" before after rows executions sends
  [[ "$kind" == old ]] && program="$wendro_old"
  fresh_target "$db" tool
  write_odbc_ini "$db" "$src" "$tgt" "$base"
  fresh_tool_root "$db"
  before="$(count_rows BTGT)"
  rm -f "$bench_dir/executions.txt"
  (cd "$tool_root/run/work" &&
    exec strace -f -qq -c -e trace=sendto,sendmsg -o "$bench_dir/strace.txt" \
      env LD_PRELOAD="$counter" WENDRO_COUNT_FILE="$bench_dir/executions.txt" "$program" BSRC BTGT \
      >"$bench_dir/console.txt" 2>&1) || { fail "the counted run ended badly ($db, $label, $kind)"; return 1; }
  after="$(count_rows BTGT)"
  rows=$((after - before))
  executions="$(cat "$bench_dir/executions.txt" 2>/dev/null || printf 0)"
  sends="$(awk '$NF == "sendto" || $NF == "sendmsg" { n += $4 } END { print n + 0 }' "$bench_dir/strace.txt")"
  local line
  line="$(awk -v d="$result_db" -v l="$label" -v k="$kind" -v r="$rows" -v e="$executions" -v s="$sends" 'BEGIN {
    printf "%s %s %s: %d statements, %d sends for %d target rows: %.2f statements and %.2f sends per row",
      d, l, (k == "old" ? "old" : "new"), e, s, r, (r > 0 ? e / r : 0), (r > 0 ? s / r : 0) }')"
  info "$line"
  printf '%s\n' "$line" >>"$counts_file"
}

measure_baseline() {
  local db="$1" label="$2" scale_text="$3" run="$4"
  fresh_target "$db" baseline
  write_odbc_ini "$db" "$src" "$tgt" "$base"
  local sql="$bench_dir/baseline-$db.sql" before after start end times
  if [[ "$db" == sqlite ]]; then
    { printf "ATTACH DATABASE '%s' AS src;\n" "$src"; python3 "$WENDRO_ROOT/bench/report.py" baseline sqlite src; } >"$sql"
  else
    python3 "$WENDRO_ROOT/bench/report.py" baseline postgresql wsrc >"$sql"
  fi
  before="$(count_rows BBASE)"
  start="$(now)"
  /usr/bin/time -f '%U %S %M' -o "$bench_dir/time.txt" "$sqlrun" BBASE exec "$sql"
  end="$(now)"
  after="$(count_rows BBASE)"
  read -r user system rss <"$bench_dir/time.txt"
  times="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')"
  printf '%s\t%s\t%s\tbaseline\t%s\t%s\t%s\t%s\t%s\t%s\n' "$result_db" "$label" "$scale_text" "$run" "$times" "$user" \
    "$system" "$rss" "$((after - before))" >>"$results"
  info "baseline run $run: ${times} s, $((after - before)) rows"
}

drop_size() {
  local db="$1"
  if [[ "$db" == mariadb ]]; then
    "$sqlrun" BMYSRCADMIN exec "$(sql_file "DROP DATABASE IF EXISTS ZCSYSTEM")" >/dev/null
    "$sqlrun" BMYTGTADMIN exec "$(sql_file "DROP DATABASE IF EXISTS ZCSYSTEM")" >/dev/null
  elif [[ "$db" == sqlite ]]; then
    remove_sqlite "$src" "$tgt_tpl" "$base_tpl" "$tgt" "$base"
  else
    pg_admin "DROP DATABASE IF EXISTS $tgt" "DROP DATABASE IF EXISTS $base" "DROP DATABASE IF EXISTS $base_tpl" \
      "DROP DATABASE IF EXISTS $tgt_tpl" "DROP DATABASE IF EXISTS $src"
  fi
}

same_rows="$bench_dir/same-rows.txt"
: >"$same_rows"

run_size() {
  local db="$1" label="$2" scale_text="$3"
  shift 3
  step "$result_db, size $label ($scale_text)"
  prepare_size "$db" "$label" "$@" || return 1
  local run runs_here="$runs"
  [[ "$result_db" == postgresql-durable ]] && runs_here="${durable_runs:-$runs}"
  for ((run = 1; run <= runs_here; run++)); do
    if [[ -z "$wendro_old" ]]; then
      measure_tool "$db" "$label" "$scale_text" "$run"
    elif ((run % 2 == 1)); then
      measure_tool "$db" "$label" "$scale_text" "$run" "" old
      measure_tool "$db" "$label" "$scale_text" "$run" "" tool
    else
      measure_tool "$db" "$label" "$scale_text" "$run" "" tool
      measure_tool "$db" "$label" "$scale_text" "$run" "" old
    fi
  done
  if [[ -n "$wendro_old" ]]; then
    local verdict="same target rows, transfer files and run log"
    cmp -s "$bench_dir/digest-old.txt" "$bench_dir/digest-tool.txt" ||
      verdict="results differ: $(diff "$bench_dir/digest-old.txt" "$bench_dir/digest-tool.txt" | grep '^>' | cut -c3- |
        cut -d' ' -f1 | tr '\n' ' ')"
    info "old against new build: $verdict"
    printf '%s %s: %s\n' "$result_db" "$label" "$verdict" >>"$same_results"
  fi
  if [[ "$baseline" == 1 && "$db" != mariadb ]]; then
    for ((run = 1; run <= runs_here; run++)); do measure_baseline "$db" "$label" "$scale_text" "$run"; done
    local differing verdict=""
    differing="$(compare_targets)"
    if [[ "$differing" == Zcs1140Trm ]]; then
      # A terminal of both passes that got a grid place in the first pass
      # takes TrmTas and TrmSal from the second; the baseline knows no grid.
      compare_columns[Zcs1140Trm]="${compare_columns[Zcs1140Trm]/TrmTas, TrmSal, /}"
      [[ -z "$(compare_targets)" ]] && differing="" &&
        verdict="same rows, but for TrmTas/TrmSal of the terminals of both passes that stand on the grid"
      compare_columns[Zcs1140Trm]="TrmNam, TrmTas, TrmSal, ${compare_columns[Zcs1140Trm]#TrmNam, }"
    fi
    [[ -z "$differing" ]] && verdict="${verdict:-same rows}"
    [[ -n "$differing" ]] && verdict="rows differ in $differing"
    info "baseline against tool: $verdict (grid and Uvw columns aside)"
    printf '%s %s: %s\n' "$result_db" "$label" "$verdict" >>"$same_rows"
  fi
  if [[ "$counts" == 1 ]]; then
    [[ -n "$wendro_old" ]] && { measure_counts "$db" "$label" old || return 1; }
    measure_counts "$db" "$label" tool || return 1
  fi
  local n
  for n in $batches; do
    measure_tool "$db" "$label" "$scale_text" 1 "" "batch$n" "$n" || return 1
  done
  if [[ "$streaming" == 1 ]]; then
    local extra="StepAPI=1"
    [[ "$db" == postgresql ]] && extra=$'UseDeclareFetch=1\nFetch=100'
    measure_tool "$db" "$label" "$scale_text" 1 "$extra" streaming
  fi
  drop_size "$db"
}

for result_db in $databases; do
  db="$(engine_of "$result_db")"
  if [[ "$db" == postgresql ]]; then
    if [[ "$result_db" == postgresql-durable ]]; then use_pg_server durable || exit 1; else use_pg_server fast || exit 1; fi
  fi
  [[ "$db" == mariadb ]] && { use_my_server || exit 1; }
  for m in $sizes; do
    s="$(awk -v a="$scale" -v m="$m" 'BEGIN { printf "%g", a * m }')"
    label="${m}S"
    [[ "$m" == 1 ]] && label="S"
    run_size "$db" "$label" "$s" --scale "$s" || exit 1
  done
  for n in $grid_series; do
    run_size "$db" "T$n" "$n terminals" --terminals "$n" --balance-tables 0 --keyboard-tables 0 || exit 1
  done
done

# ---------------------------------------------------------------------------
# Instructions of one small run on SQLite.

if [[ "$callgrind_scale" != 0 ]]; then
  builds="tool"
  [[ -n "$wendro_old" ]] && builds="old tool"
  for db in $callgrind_databases; do
    result_db="$db"
    [[ "$db" == postgresql && -z "$pg_mode" ]] && { use_pg_server fast || exit 1; }
    prepare_size "$db" CG --scale "$callgrind_scale" || exit 1
    for build in $builds; do
      program="$wendro"
      [[ "$build" == old ]] && program="$wendro_old"
      step "callgrind: one run on $db at scale $callgrind_scale ($build build)"
      fresh_target "$db" tool
      write_odbc_ini "$db" "$src" "$tgt" "$base"
      fresh_tool_root "$db"
      before="$(count_rows BTGT)"
      out="$bench_dir/callgrind-$db-$build.out"
      (cd "$tool_root/run/work" && valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$out" \
        "$program" BSRC BTGT >"$bench_dir/callgrind-$db-$build.log" 2>&1)
      rows=$(($(count_rows BTGT) - before))
      callgrind_annotate --inclusive=no "$out" >"$bench_dir/callgrind-annotate-$db-$build.txt"
      python3 "$WENDRO_ROOT/bench/callgrind_split.py" "$out" "$program" --top 12 --rows "$rows" \
        >"$bench_dir/callgrind-$db-$build.txt"
      sed -n '/^split by caller/,/start-up/p; /^statements/p' "$bench_dir/callgrind-$db-$build.txt" | sed 's/^/    /'
    done
    drop_size "$db"
  done
fi

# ---------------------------------------------------------------------------
# Results.

step "Results ($(relative "$report"))"
# A library installed for two architectures (the 32-bit Windows checks add
# i386) has a version for each: the machine's own counts.
package_version() {
  local version
  version="$(dpkg-query -W -f='${Architecture} ${Version}\n' "$1" 2>/dev/null |
    awk -v arch="$(dpkg --print-architecture)" '$1 == arch || $1 == "all" { print $2; exit }')"
  printf '%s' "${version:-?}"
}
{
  printf '## Run of %s\n\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
  printf -- '- Machine: %s, %s cores, %s GiB RAM; %s; kernel %s\n' \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" "$(nproc)" \
    "$(awk '/MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)" \
    "$(. /etc/os-release && printf '%s' "$PRETTY_NAME")" "$(uname -r)"
  printf -- '- Software: unixODBC %s, SQLite ODBC driver %s, SQLite %s, psqlODBC %s, PostgreSQL %s, MariaDB ODBC driver %s, MariaDB %s, g++ %s\n' \
    "$(package_version unixodbc-common)" "$(package_version libsqliteodbc)" "$(package_version libsqlite3-0)" \
    "$(package_version odbc-postgresql)" "$(package_version postgresql-15)" "$(package_version odbc-mariadb)" \
    "$(package_version mariadb-server)" "$(package_version g++)"
  printf -- '- Commit: %s%s\n' "$(git -C "$WENDRO_ROOT" rev-parse --short HEAD 2>/dev/null || printf '?')" \
    "$(git -C "$WENDRO_ROOT" diff --quiet HEAD -- src 2>/dev/null || printf ' (with uncommitted changes in src/)')"
  printf -- '- Command: `scripts/bench.sh --scale %s --sizes "%s" --runs %s%s --databases "%s" --tenants %s --grid-series "%s" --callgrind-scale %s --callgrind-databases "%s"%s%s%s%s%s`\n' \
    "$scale" "$sizes" "$runs" "${durable_runs:+ --durable-runs $durable_runs}" "$databases" "$tenants" "$grid_series" "$callgrind_scale" "$callgrind_databases" \
    "${batches:+ --batches \"$batches\"}" \
    "$([[ "$streaming" == 1 ]] && printf ' --streaming')" "$([[ "$baseline" == 0 ]] && printf ' --no-baseline')$([[ "$counts" == 0 ]] && printf ' --no-counts')" \
    "$([[ "$indexes" == 0 ]] && printf ' --no-indexes')$([[ "$keys" == 0 ]] && printf ' --no-keys')" \
    "$([[ -n "$wendro_old" ]] && printf ' --wendro %s' "$wendro_old")"
  printf -- '- Whole script: %s s\n\n' "$(($(date +%s) - bench_start))"
  python3 "$WENDRO_ROOT/bench/report.py" summary "$results"
  printf '\nVerdicts of the runs (the ERGEBNIS line of each account; runs with the same one counted together):\n\n'
  tail -n +2 "$results" | awk -F'\t' '$4 != "baseline" { printf "%s %s %s: %s\n", $1, $2, $4, $12 }' | uniq -c |
    awk '{ n = $1; sub(/^ *[0-9]+ /, ""); printf "- %s (%d run%s)\n", $0, n, n == 1 ? "" : "s" }'
  if [[ -s "$same_rows" ]]; then
    printf '\nBaseline check (tool target and baseline target compared row by row, grid and Uvw columns aside):\n\n'
    sed 's/^/- /' "$same_rows"
  fi
  if [[ -s "$counts_file" ]]; then
    printf '\nStatements and round trips per target row (one more run of each build and size, not timed: statement executions of the whole process counted by bench/count_statements.cpp, preloaded; its socket sends, source and target alike, by strace -f -c; SQLite has no server to send to):\n\n'
    sed 's/^/- /' "$counts_file"
  fi
  if [[ -s "$same_results" ]]; then
    printf '\nOld against new build (the last run of each, compared table by table and file by file):\n\n'
    sed 's/^/- /' "$same_results"
  fi
  for db in $callgrind_databases; do
    for build in old tool; do
      [[ -f "$bench_dir/callgrind-$db-$build.txt" ]] || continue
      printf '\nInstructions of one run at scale %s on %s, %s build (valgrind --tool=callgrind --dump-instr=no; ' \
        "$callgrind_scale" "$db" "$([[ "$build" == old ]] && printf old || printf new)"
      printf 'bench/callgrind_split.py):\n\n```\n'
      cat "$bench_dir/callgrind-$db-$build.txt"
      printf '```\n'
    done
  done
} >"$report"
python3 "$WENDRO_ROOT/bench/report.py" plot "$results" "$bench_dir/scaling.png" ||
  info "no picture of the scaling (fewer than two sizes, or gnuplot failed)"
cat "$report"
exit 0
}
