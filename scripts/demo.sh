#!/usr/bin/env bash
# Runs the tool once on a small sample installation and shows what happened.
#
#   scripts/demo.sh
#
# Builds the tool, lays out a working area under build/demo/ as on a
# production machine (Files/, Quorvalis_php/log/, working directory run/work),
# creates a sample source and an empty target as SQLite files with data
# sources DEMO_SRC and DEMO_TGT in build/demo/odbc.ini, runs
# "Wendro DEMO_SRC DEMO_TGT" from the working directory and prints the run
# log, the run's account, the transfer files and the target rows named by
# demo/show_*.sql.
#
# The databases are built from the schema scripts schemas/sqlite/source.sql
# and target.sql, the ones an installation loads, then demo/source_*.sql and
# demo/target_*.sql in name order, so a new table needs its CREATE TABLE in
# the schema scripts and its sample rows in demo/.
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$WENDRO_ROOT"

step "Debian packages"
ensure_packages "${WENDRO_BUILD_PACKAGES[@]}" "${WENDRO_DRIVER_PACKAGES[@]}" || exit 1

step "Build ($(relative "$WENDRO_BUILD_DIR"), Release)"
build_native Release || exit 1

wendro="$WENDRO_BUILD_DIR/Wendro"
sqlrun="$WENDRO_BUILD_DIR/tests/sqlrun"
encipher="$WENDRO_BUILD_DIR/wendro-encipher"
demo="$WENDRO_BUILD_DIR/demo"
work="$demo/run/work"
run_log="$demo/Quorvalis_php/log/WendroRun#Log.txt"
account="$demo/Quorvalis_php/log/WendroRun#Bilanz.txt"
# The key of the demo's credentials file; a real installation has its own.
export WENDRO_CIPHER_KEY="Dem0Key"

step "Sample installation ($(relative "$demo"))"
rm -rf "$demo"
make_tool_root "$demo"
sqlite_odbc_ini DEMO_SRC DEMO_TGT "$demo" >"$demo/odbc.ini"
export ODBCINI="$demo/odbc.ini"
info "data sources DEMO_SRC, DEMO_TGT in $(relative "$demo")/odbc.ini (ODBCINI)"

for side in source target; do
  dsn=DEMO_SRC
  [[ "$side" == target ]] && dsn=DEMO_TGT
  files=()
  mapfile -t files < <(sample_sql_files "$side")
  if [[ ${#files[@]} -eq 0 ]]; then
    info "$side ($dsn): empty database, no SQL files"
  else
    info "$side ($dsn):"
    for f in "${files[@]}"; do info "  $(relative "$f")"; done
  fi
  apply_sample_sql "$sqlrun" "$dsn" "$side" || { fail "could not build the $side database"; exit 1; }
done

if [[ -x "$encipher" ]]; then
  write_credentials "$encipher" "$demo/Files/Quorvalis.Ini" demo demo SQLITE ||
    { fail "could not write the credentials file"; exit 1; }
  info "credentials file Files/Quorvalis.Ini (LOGIN, PASS, DB_SYSTEM=SQLITE; key in WENDRO_CIPHER_KEY):"
  sed 's/^/      /' "$demo/Files/Quorvalis.Ini"
else
  info "no credentials file: $(relative "$encipher") is not built (the SQLite driver needs no login)"
fi

step "Run: Wendro DEMO_SRC DEMO_TGT (in $(relative "$work"))"
set +e
(cd "$work" && "$wendro" DEMO_SRC DEMO_TGT </dev/null >"$demo/console.txt" 2>&1)
tool_rc=$?
set -e
if [[ -s "$demo/console.txt" ]]; then
  info "console:"
  sed 's/^/      /' "$demo/console.txt"
  printf '\n'
else
  info "console: (nothing)"
fi
info "exit status: $tool_rc"

step "Run log (Quorvalis_php/log/WendroRun#Log.txt)"
if [[ -f "$run_log" ]]; then
  sed 's/^/    | /' "$run_log"
else
  info "(no run log)"
fi

step "Account (Quorvalis_php/log/WendroRun#Bilanz.txt)"
if [[ -f "$account" ]]; then
  sed 's/^/    | /' "$account"
else
  info "(no account)"
fi

step "Transfer files in the working directory"
shopt -s nullglob
transfer_files=("$work"/*)
shopt -u nullglob
if [[ ${#transfer_files[@]} -eq 0 ]]; then
  info "(none)"
fi
for file in "${transfer_files[@]}"; do
  info "$(basename "$file") ($(wc -l <"$file") lines, $(wc -c <"$file") bytes)"
  sed 's/^/    | /' "$file"
done

show_failed=0
# Runs the queries of one show file: one query per non-empty line that is not
# a comment; "-- title: ..." names the next query, "-- dsn: NAME" switches the
# data source.
show_file() {
  local file="$1" dsn=DEMO_TGT title="" line query rows
  while IFS= read -r line || [[ -n "$line" ]]; do
    line="${line%$'\r'}"
    if [[ "$line" =~ ^--[[:space:]]*title:[[:space:]]*(.*)$ ]]; then
      title="${BASH_REMATCH[1]}"
      continue
    fi
    if [[ "$line" =~ ^--[[:space:]]*dsn:[[:space:]]*([^[:space:]]+) ]]; then
      dsn="${BASH_REMATCH[1]}"
      continue
    fi
    [[ "$line" =~ ^[[:space:]]*(--.*)?$ ]] && continue
    query="$(sed -E 's/[[:space:]]*;?[[:space:]]*$//' <<<"$line")"
    step "${title:-$query}"
    info "$dsn: $query"
    if rows="$("$sqlrun" "$dsn" query "$query" 2>&1)"; then
      if [[ -n "$rows" ]]; then sed 's/^/    | /' <<<"$rows"; else info "(no rows)"; fi
    else
      sed 's/^/    ! /' <<<"$rows"
      show_failed=1
    fi
    title=""
  done <"$file"
}

shopt -s nullglob
show_files=("$WENDRO_ROOT"/demo/show_*.sql)
shopt -u nullglob
for file in "${show_files[@]}"; do show_file "$file"; done

step "Demo finished"
info "working area: $(relative "$demo")"
status=0
if [[ "$tool_rc" -ne 0 ]]; then
  info "Wendro ended with exit status $tool_rc"
  status=1
fi
if [[ "$show_failed" -ne 0 ]]; then
  info "a query of demo/show_*.sql failed"
  status=1
fi
[[ "$status" -eq 0 ]] && info "Wendro ended with exit status 0"
exit "$status"
