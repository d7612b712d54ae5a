#!/usr/bin/env bash
# Checks a Windows build under wine: the 64-bit one (build-windows/) in a
# 64-bit wine prefix, or with "32" the 32-bit one (build-windows32/) in a
# 32-bit prefix, where it loads the 32-bit unixODBC and SQLite driver
# (libodbc2:i386, libsqliteodbc:i386) as a 32-bit program loads the drivers
# of the 32-bit ODBC administrator on Windows. Each run makes a prefix of
# its own.
#  - the executables import only KERNEL32.dll, msvcrt.dll and ODBC32.dll;
#  - each case runs the Windows tool and the Linux tool (build/Wendro) in
#    production-style working areas of their own with the same SQLite data
#    sources, and expects the same exit status and the same console, run log,
#    run account and transfer files, with the Windows line ends that text
#    mode writes;
#    the source's names hold umlauts in cp1252, wine's ANSI code page, and
#    the Linux tool runs with WENDRO_CODEPAGE=CP1252, so its run log and
#    files must be the same bytes; its console is UTF-8 and is compared with
#    the Windows console read as cp1252;
#  - a few facts hold on their own (exit status 255 for a parameter error,
#    start and end line in the run log after a connect, the exact cp1252
#    bytes of run-log lines and of console messages to a pipe, ...).
# Wine's odbc32 hands the ODBC calls to the host's unixODBC, so an odbc.ini
# named by ODBCINI serves both tools.
#
#   scripts/windows-check.sh [64|32]    (after scripts/test.sh has built them)
#
# Prints one line per check and "windows: N passed, N failed" at the end;
# exits 1 when a check failed.
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bits="${1:-64}"
case "$bits" in
  64) windows_build_dir="$WENDRO_WINDOWS_BUILD_DIR" objdump="x86_64-w64-mingw32-objdump" wine_arch=win64 ;;
  32) windows_build_dir="$WENDRO_WINDOWS32_BUILD_DIR" objdump="i686-w64-mingw32-objdump" wine_arch=win32 ;;
  *) printf 'usage: %s [64|32]\n' "$0" >&2; exit 2 ;;
esac
win_exe="$windows_build_dir/Wendro.exe"
win_encipher="$windows_build_dir/wendro-encipher.exe"
native_exe="$WENDRO_BUILD_DIR/Wendro"
native_encipher="$WENDRO_BUILD_DIR/wendro-encipher"
sqlrun="$WENDRO_BUILD_DIR/tests/sqlrun"
allowed_dlls="KERNEL32.DLL MSVCRT.DLL ODBC32.DLL"

passed=0
failed=0
pass() {
  passed=$((passed + 1))
  printf '    ok    %s\n' "$1"
}
failure() {
  failed=$((failed + 1))
  printf '    FAIL  %s\n' "$1"
  shift
  local line
  for line in "$@"; do printf '          %s\n' "$line"; done
}
finish() {
  printf 'windows: %d passed, %d failed\n' "$passed" "$failed"
  if [[ "$failed" -ne 0 ]]; then exit 1; fi
  exit 0
}

for file in "$win_exe" "$native_exe" "$sqlrun"; do
  if [[ ! -x "$file" && ! -f "$file" ]]; then
    failure "build present" "missing $(relative "$file"): run scripts/test.sh first"
    finish
  fi
done

work="$(mktemp -d /tmp/wendro-wine.XXXXXX)"
export WINEPREFIX="$work/prefix"
export WINEARCH="$wine_arch"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  if [[ -d "$WINEPREFIX" ]]; then
    timeout 60 wineserver -w >/dev/null 2>&1 || wineserver -k >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- imports -----------------------------------------------------------------

check_imports() {
  local exe="$1" dlls bad="" dll format
  format="$("$objdump" -f "$exe" | awk '/file format/ {print $NF}')"
  local expected_format=pei-x86-64
  [[ "$bits" == 32 ]] && expected_format=pei-i386
  if [[ "$format" != "$expected_format" ]]; then
    failure "$(basename "$exe") is a $bits-bit program" "file format: ${format:-unknown}, expected $expected_format"
    return
  fi
  dlls="$("$objdump" -p "$exe" | awk '/DLL Name:/ {print $3}' | tr '\n' ' ')"
  dlls="${dlls% }"
  for dll in $dlls; do
    [[ " $allowed_dlls " == *" ${dll^^} "* ]] || bad+=" $dll"
  done
  if [[ -z "$dlls" ]]; then
    failure "$(basename "$exe") imports" "objdump found no imports"
  elif [[ -n "$bad" ]]; then
    failure "$(basename "$exe") imports only system DLLs" "imports: $dlls" "not allowed:$bad"
  else
    pass "$(basename "$exe") imports only: $dlls"
  fi
}

check_imports "$win_exe"
[[ -f "$win_encipher" ]] && check_imports "$win_encipher"

# --- wine --------------------------------------------------------------------

started=$(date +%s)
if timeout 300 wine wineboot --init </dev/null >"$work/wineboot.log" 2>&1; then
  timeout 120 wineserver -w >/dev/null 2>&1 || true
  pass "$bits-bit wine prefix ready ($(($(date +%s) - started)) s, $(wine --version 2>/dev/null))"
else
  failure "wine prefix" "wineboot failed or took longer than 300 s:" "$(tail -n 5 "$work/wineboot.log")"
  finish
fi

# Converts LF line ends to CR LF, as text mode does on Windows.
to_crlf() { perl -pe 's/\n/\r\n/g' "$1"; }

# Compares a file of the Windows run with the file of the Linux run in text
# mode; both missing counts as equal. Prints what differs.
same_text_file() {
  local native="$1" windows="$2"
  if [[ ! -e "$native" && ! -e "$windows" ]]; then return 0; fi
  if [[ ! -e "$native" ]]; then printf 'only the Windows tool wrote %s\n' "$(basename "$windows")"; return 1; fi
  if [[ ! -e "$windows" ]]; then printf 'only the Linux tool wrote %s\n' "$(basename "$native")"; return 1; fi
  if ! cmp -s <(to_crlf "$native") "$windows"; then
    printf '%s differs (Linux tool | Windows tool, CR shown as \\r):\n' "$(basename "$native")"
    diff <(sed 's/\r/\\r/g' <(to_crlf "$native")) <(sed 's/\r/\\r/g' "$windows") | head -n 12 || true
    return 1
  fi
}

# SQL statements that a case adds to the sample source (empty: none).
case_source_sql=""

# Sets up a working area with SQLite data sources WSRC and WTGT built from
# the sample files and case_source_sql, and the credentials file when the
# helper exists.
prepare_root() {
  local root="$1" encipher="$2"
  make_tool_root "$root"
  printf '[WSRC]\nDriver=SQLite3\nDatabase=%s/src.db\n\n[WTGT]\nDriver=SQLite3\nDatabase=%s/tgt.db\n' \
    "$root" "$root" >"$root/odbc.ini"
  if ! { ODBCINI="$root/odbc.ini" apply_sample_sql "$sqlrun" WSRC source &&
    ODBCINI="$root/odbc.ini" "$sqlrun" WSRC exec "$WENDRO_ROOT/tests/fixtures/codepage/source_umlauts.sql" &&
    ODBCINI="$root/odbc.ini" apply_sample_sql "$sqlrun" WTGT target; } >"$root/prepare.log" 2>&1; then
    printf 'preparing the sample databases failed:\n'
    tail -n 5 "$root/prepare.log"
    return 1
  fi
  if [[ -n "$case_source_sql" ]]; then
    printf '%s\n' "$case_source_sql" >"$root/case_source.sql"
    ODBCINI="$root/odbc.ini" "$sqlrun" WSRC exec "$root/case_source.sql" >>"$root/prepare.log" 2>&1 ||
      { printf 'adding the rows of the case failed:\n'; tail -n 5 "$root/prepare.log"; return 1; }
  fi
  if [[ -x "$encipher" ]]; then
    WENDRO_CIPHER_KEY="$check_key" write_credentials "$encipher" "$root/Files/Quorvalis.Ini" \
      demo demo SQLITE || { printf 'writing the credentials file failed\n'; return 1; }
  fi
}

check_key="Wx7kQ2m"
case_number=0
# Settings of the next case for both tools, as arguments of env (NAME=VALUE,
# -u NAME).
case_env=()

# run_case NAME CHECK ARGS...: runs both tools with ARGS in working areas of
# their own, compares them, then calls the function CHECK with the Windows
# working area for the facts of the case. The Windows tool's console goes to
# a pipe.
run_case() {
  local name="$1" check="$2"
  shift 2
  case_number=$((case_number + 1))
  local base="$work/case$case_number" problems=() message
  local native_root="$base/linux" windows_root="$base/windows"
  if ! message="$(prepare_root "$native_root" "$native_encipher" && prepare_root "$windows_root" "$native_encipher")"; then
    failure "$name" "$message"
    return
  fi

  local native_rc=0 windows_rc=0
  (cd "$native_root/run/work" && ODBCINI="$native_root/odbc.ini" WENDRO_CIPHER_KEY="$check_key" \
    WENDRO_CODEPAGE=CP1252 timeout 120 env "${case_env[@]}" "$native_exe" "$@" </dev/null \
    >"$native_root/stdout" 2>"$native_root/stderr") || native_rc=$?
  (cd "$windows_root/run/work" && ODBCINI="$windows_root/odbc.ini" WENDRO_CIPHER_KEY="$check_key" \
    timeout 120 env "${case_env[@]}" wine "$win_exe" "$@" </dev/null 2>"$windows_root/stderr" |
    cat >"$windows_root/stdout") || windows_rc=$?
  case_env=()

  [[ "$windows_rc" -ne 124 ]] || problems+=("Wendro.exe did not end within 120 s")
  [[ "$native_rc" -eq "$windows_rc" ]] || problems+=("exit status: Linux $native_rc, Windows $windows_rc")
  iconv -f CP1252 -t UTF-8 "$windows_root/stdout" >"$windows_root/stdout.utf8" ||
    problems+=("the Windows console is not cp1252")
  message="$(same_text_file "$native_root/stdout" "$windows_root/stdout.utf8")" || problems+=("$message")
  local pair
  for pair in Quorvalis_php/log/WendroRun#Log.txt Quorvalis_php/log/WendroRun#Log_bak.txt \
    Quorvalis_php/log/WendroRun#NichtUebernommen.txt; do
    message="$(same_text_file "$native_root/$pair" "$windows_root/$pair")" || problems+=("$message")
  done
  # The account: the same text in cp1252, but for the start and end times,
  # the exit status, which is the run status itself on Windows (-1) and
  # that status modulo 256 on Linux (255), and the drivers and servers the
  # connections name (each system has drivers of its own), with what they
  # said of the credentials file and a failed connect (each names its own
  # paths, and its driver manager words its own messages).
  local account=Quorvalis_php/log/WendroRun#Bilanz.txt side
  for side in "$native_root" "$windows_root"; do
    [[ ! -e "$side/$account" ]] ||
      LC_ALL=C sed -E -e 's/^(Beginn|Ende|Exit-Status)( +): +[-0-9.: ]*[0-9]/\1\2: */' \
        -e 's/^((Quelle|Ziel) (Treiber|Server|Zugangsdaten|Verbindungsfehler))( +): .*[^[:cntrl:]]/\1\4: */' \
        -e 's/^Ursache: .*[^[:cntrl:]]/Ursache: */' "$side/$account" >"$side/account.masked"
  done
  message="$(same_text_file "$native_root/account.masked" "$windows_root/account.masked")" || problems+=("$message")
  local file rel
  for file in "$native_root"/run/work/* "$windows_root"/run/work/*; do
    [[ -e "$file" ]] || continue
    rel="run/work/$(basename "$file")"
    message="$(same_text_file "$native_root/$rel" "$windows_root/$rel")" || problems+=("$message")
  done
  message="$("$check" "$windows_root" "$windows_rc")" || problems+=("$message")

  if [[ ${#problems[@]} -eq 0 ]]; then
    pass "$name (exit $windows_rc, same as Linux)"
  else
    failure "$name" "${problems[@]}"
  fi
}

run_log_of() { tr -d '\r' <"$1/Quorvalis_php/log/WendroRun#Log.txt" 2>/dev/null || true; }
start_line=">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>Import gestartet:"
end_line="<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<Import beendet:"

expect_parameter_error() {
  local root="$1" rc="$2"
  [[ "$rc" -eq 255 ]] || { printf 'exit status %s, expected 255 (-1)\n' "$rc"; return 1; }
  [[ "$(tail -c 15 "$root/stdout")" == "Parameterfehler" ]] || { printf 'console does not end with Parameterfehler\n'; return 1; }
  grep -q $'^Befehlsformat: \r$' "$root/stdout" || { printf 'no CR LF line ends on the console\n'; return 1; }
  [[ ! -e "$root/Quorvalis_php/log/WendroRun#Log.txt" ]] || { printf 'a parameter error wrote the run log\n'; return 1; }
}

expect_connected_run() {
  local root="$1" rc="$2" log
  log="$(run_log_of "$root")"
  [[ "$(sed -n 2p <<<"$log")" == "$start_line" && -z "$(sed -n 1p <<<"$log")" ]] ||
    { printf 'run log does not begin with the start line\n'; return 1; }
  [[ "$(tail -n 1 <<<"$log")" == "$end_line" ]] || { printf 'run log does not end with the end line (exit %s)\n' "$rc"; return 1; }
  grep -q "fehlgeschlagen" <<<"$log" && { printf 'run log reports a failed connect\n'; return 1; }
  expect_bytes "$root/Quorvalis_php/log/WendroRun#Log.txt" \
    $'Saldotab. ALT\xD6L : keinem Terminal zugeordnet -> nicht \xFCbernehmen.\r\n' \
    $'Tasttab. GR\xDCN : keinem Terminal zugeordnet -> nicht \xFCbernehmen.\r\n' || return 1
  expect_bytes "$root/Quorvalis_php/log/WendroRun#Bilanz.txt" $'PR\xDCFUNG (R\xFCcklesen)\r\n'
}

# expect_bytes FILE LINE...: each LINE (its line end included) is a whole
# line of FILE, byte for byte.
expect_bytes() {
  local file="$1" line
  shift
  for line in "$@"; do
    LC_ALL=C grep -qaxF -- "${line%$'\n'}" "$file" 2>/dev/null ||
      { printf 'lacks the line %s\n' "$(printf '%s' "$line" | od -An -c | tr -s ' ' | tr -d '\n')"; return 1; }
  done
}

expect_source_failure() {
  local root="$1" rc="$2" log
  log="$(run_log_of "$root")"
  [[ "$rc" -eq 255 ]] || { printf 'exit status %s, expected 255 (-1)\n' "$rc"; return 1; }
  [[ "$(tail -n 1 <<<"$log")" == "Verbinden mit Quell-Datenbank fehlgeschlagen, Fehler: -1" ]] ||
    { printf 'run log does not end with the source failure line\n'; return 1; }
  grep -q $'^Datenbankverbindung fehlgeschlagen, Fehler: -1\r$' "$root/stdout" ||
    { printf 'console lacks the connect failure line\n'; return 1; }
}

expect_missing_key() {
  local root="$1" rc="$2"
  expect_bytes "$root/stdout" $'Einstellung WENDRO_CIPHER_KEY fehlt: Zugangsdaten werden nicht entschl\xFCsselt\r\n'
}

expect_unknown_code_page() {
  local root="$1" rc="$2"
  [[ "$rc" -eq 255 ]] || { printf 'exit status %s, expected 255 (-1)\n' "$rc"; return 1; }
  grep -q $'^Einstellung WENDRO_CODEPAGE: Codepage KOI8-R unbekannt (bekannt: UTF-8, .*)\r$' "$root/stdout" ||
    { printf 'console lacks the refusal\n'; return 1; }
  [[ ! -e "$root/Quorvalis_php/log/WendroRun#Log.txt" ]] || { printf 'the refused run wrote the run log\n'; return 1; }
}

expect_debug_line() {
  local root="$1" rc="$2"
  expect_source_failure "$root" "$rc" || return 1
  grep -q '^Connect Error: SQLCode: ' "$root/stdout" || { printf 'console lacks the /D diagnostic line\n'; return 1; }
}

# The helper that writes credentials values: the same text as the Linux
# helper's, with a Windows line end.
check_encipher() {
  local native_hex windows_hex
  native_hex="$(printf 'Geheim-123\n' | WENDRO_CIPHER_KEY="$check_key" "$native_encipher" 2>&1)" || true
  windows_hex="$(printf 'Geheim-123\r\n' | WENDRO_CIPHER_KEY="$check_key" timeout 120 wine "$win_encipher" 2>&1)" || true
  if [[ -n "$native_hex" && "$windows_hex" == "$native_hex"$'\r' ]]; then
    pass "wendro-encipher.exe enciphers as the Linux helper does ($native_hex)"
  else
    failure "wendro-encipher.exe enciphers as the Linux helper does" "Linux: $native_hex" "Windows: ${windows_hex//$'\r'/\\r}"
  fi
}
[[ -f "$win_encipher" && -x "$native_encipher" ]] && check_encipher

# A key with an umlaut is taken in the installation's code page by both
# helpers: the Linux one converts the terminal's UTF-8, the Windows one the
# environment's characters, so a credentials file written on either side
# deciphers on the other. A key character the code page lacks is refused.
check_encipher_key_code_page() {
  local code_page native_hex windows_hex name
  for code_page in CP1252 CP850; do
    name="wendro-encipher.exe: key Schlüssel in $code_page as the Linux helper takes it"
    native_hex="$(printf 'Geheim-123\n' | LC_ALL=C.UTF-8 WENDRO_CIPHER_KEY="Schlüssel" WENDRO_CODEPAGE="$code_page" \
      "$native_encipher" 2>&1)" || true
    windows_hex="$(printf 'Geheim-123\r\n' | LC_ALL=C.UTF-8 WENDRO_CIPHER_KEY="Schlüssel" WENDRO_CODEPAGE="$code_page" \
      timeout 120 wine "$win_encipher" 2>&1)" || true
    if [[ -n "$native_hex" && "$windows_hex" == "$native_hex"$'\r' ]]; then
      pass "$name ($native_hex)"
    else
      failure "$name" "Linux: $native_hex" "Windows: ${windows_hex//$'\r'/\\r}"
    fi
  done
  local rc=0 output
  output="$(printf 'Geheim-123\r\n' | LC_ALL=C.UTF-8 WENDRO_CIPHER_KEY="Łódź" timeout 120 wine "$win_encipher" 2>&1)" ||
    rc=$?
  output="$(iconv -f CP1252 -t UTF-8 <<<"$output" | tr -d '\r')"
  if [[ "$rc" -eq 1 && "$output" == "Einstellung WENDRO_CIPHER_KEY enthält ein Zeichen, das die Codepage 1252 nicht hat: es wird nichts verschlüsselt" ]]; then
    pass "wendro-encipher.exe: a key character cp1252 lacks is refused (exit 1)"
  else
    failure "wendro-encipher.exe: a key character cp1252 lacks is refused" "exit $rc: $output"
  fi
}
[[ -f "$win_encipher" && -x "$native_encipher" ]] && check_encipher_key_code_page

# A byte 0x1A (the end of a file for a text-mode read on Windows) inside a
# terminal text: the import reads on, and the terminal after it and its
# reader arrive too, byte for byte.
expect_ctrl_z_inside_a_text() {
  local root="$1" rc="$2" terminals readers
  expect_connected_run "$root" "$rc" || return 1
  terminals="$(ODBCINI="$root/odbc.ini" "$sqlrun" WTGT query \
    "SELECT TrmNam, hex(TrmTxt) FROM Zcs1140Trm WHERE TrmNam IN ('STEUERZ', 'NACHZ') ORDER BY TrmNam" 2>&1)"
  readers="$(ODBCINI="$root/odbc.ini" "$sqlrun" WTGT query \
    "SELECT ZlsTrm, ZlsLes, hex(ZlsTxt) FROM Zcs401Zls WHERE ZlsTrm = 'NACHZ'" 2>&1)"
  [[ "$terminals" == $'NACHZ | 68696E746572\nSTEUERZ | 766F721A6E616368' ]] ||
    { printf 'terminals in the target: %s\n' "${terminals//$'\n'/; }"; return 1; }
  [[ "$readers" == "NACHZ | 2 | 4C657365721A" ]] || { printf 'readers in the target: %s\n' "${readers//$'\n'/; }"; return 1; }
}
# The helper's message without a key, to a pipe, in cp1252.
check_encipher_message() {
  local message
  message="$(printf 'x\r\n' | env -u WENDRO_CIPHER_KEY timeout 120 wine "$win_encipher" 2>&1 >/dev/null | od -An -tx1 |
    tr -d ' \n')" || true
  local expected
  expected="$(printf 'Einstellung WENDRO_CIPHER_KEY fehlt: es wird nichts verschl\xFCsselt\r\n' | od -An -tx1 | tr -d ' \n')"
  if [[ "$message" == "$expected" ]]; then
    pass "wendro-encipher.exe without a key: its message in cp1252 to a pipe"
  else
    failure "wendro-encipher.exe without a key: its message in cp1252 to a pipe" "bytes: $message" "expected: $expected"
  fi
}
[[ -f "$win_encipher" ]] && check_encipher_message

# On a console the tool writes UTF-16 (WriteConsoleW), which shows right in
# every console code page. Under a pseudo terminal wine makes the console
# and hands its text to the terminal in UTF-8; bytes written to the console
# instead would be read in its OEM code page and show wrong.
check_console_text() {
  local shown
  shown="$(LC_ALL=C.UTF-8 timeout 120 script -q -e -c "wine '$win_exe'" /dev/null </dev/null 2>&1 |
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g')" || true
  if grep -q '^\*\* Beschreibung: Übernahme Terminals in ZC neu      \*\*' <<<"$shown"; then
    pass "console: the banner's umlaut shows right (WriteConsoleW)"
  else
    failure "console: the banner's umlaut shows right (WriteConsoleW)" \
      "shown: $(grep -a Beschreibung <<<"$shown" | od -An -c | tr -s ' ' | tr -d '\n')"
  fi
}
if command -v script >/dev/null; then check_console_text; fi

# on_console KEYS COMMAND: runs COMMAND under wine on a console (a pseudo
# terminal) with KEYS typed ahead; prints what the console showed, escape
# sequences removed, and returns the command's exit status.
on_console() {
  local keys="$1" command="$2" rc=0
  printf '%s' "$keys" | LC_ALL=C.UTF-8 timeout 120 script -q -e -c "$command" /dev/null >"$work/console.out" 2>&1 ||
    rc=$?
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console.out"
  return "$rc"
}

# The helper at a German console (input code page 850): the value typed is
# read as characters and enciphered in the installation's code page (1252),
# so its cipher text is the Linux helper's for the cp1252 bytes; nothing
# typed shows after the prompt. (Keys shown before the prompt are the pseudo
# terminal's echo of the keys typed ahead, before the helper runs.)
check_encipher_at_console() {
  local name="wendro-encipher.exe at a cp850 console: Passwörter as in cp1252, asked twice, not shown"
  local native_hex shown exe
  native_hex="$(printf 'Passw\xF6rter\n' | WENDRO_CIPHER_KEY="$check_key" WENDRO_CODEPAGE=CP1252 "$native_encipher")"
  exe="$(winepath -w "$win_encipher" 2>/dev/null)"
  shown="$(WENDRO_CIPHER_KEY="$check_key" on_console $'Passw\xC3\xB6rter\rPassw\xC3\xB6rter\r' \
    "wine cmd /c 'chcp 850 & $exe'")" || true
  local after_prompt="${shown#*Wert (wird nicht angezeigt):}"
  if [[ "$shown" != *"code page: 850"* ]]; then
    failure "$name" "the console's code page is not 850: ${shown//$'\r'/}"
  elif [[ "$after_prompt" == "$shown" || "$after_prompt" != *"Wert noch einmal:"* ]]; then
    failure "$name" "no prompts: ${shown//$'\r'/}"
  elif [[ "$after_prompt" == *Passw* ]]; then
    failure "$name" "the value shows: ${after_prompt//$'\r'/}"
  elif ! grep -q "^$native_hex"$'\r' <<<"$after_prompt"; then
    failure "$name" "Linux helper (cp1252 bytes): $native_hex" "console: ${after_prompt//$'\r'/}"
  else
    pass "$name ($native_hex)"
  fi
}

# Entries that differ, an input that cannot be read (a folder) or ends
# before a value, an empty value: each named on standard error, nothing
# enciphered, a status other than 0.
check_encipher_refusals() {
  local shown rc=0
  shown="$(WENDRO_CIPHER_KEY="$check_key" on_console $'geheim\rgeheiM\r' "wine '$win_encipher'")" || rc=$?
  if [[ "$rc" -eq 2 && "$shown" == *"Die beiden Eingaben sind verschieden: es wird nichts verschlüsselt"* ]]; then
    pass "wendro-encipher.exe: differing entries at the console are refused (exit 2)"
  else
    failure "wendro-encipher.exe: differing entries at the console are refused" "exit $rc: ${shown//$'\r'/}"
  fi
  local input expected_rc expected output
  while IFS='|' read -r input expected_rc expected; do
    rc=0
    case "$input" in
      folder) output="$(WENDRO_CIPHER_KEY="$check_key" timeout 120 wine "$win_encipher" 2>&1 <"$work")" || rc=$? ;;
      nothing) output="$(WENDRO_CIPHER_KEY="$check_key" timeout 120 wine "$win_encipher" 2>&1 </dev/null)" || rc=$? ;;
      empty) output="$(printf '\r\n' | WENDRO_CIPHER_KEY="$check_key" timeout 120 wine "$win_encipher" 2>&1)" || rc=$? ;;
    esac
    output="$(iconv -f CP1252 -t UTF-8 <<<"$output" | tr -d '\r')"
    # shellcheck disable=SC2053  # the expected text is a pattern
    if [[ "$rc" -eq "$expected_rc" && "$output" == $expected ]]; then
      pass "wendro-encipher.exe: $input as standard input is refused (exit $rc)"
    else
      failure "wendro-encipher.exe: $input as standard input is refused" "exit $rc, expected $expected_rc" \
        "output: $output"
    fi
  done <<'EOF'
folder|4|Standardeingabe nicht lesbar (*): es wird nichts verschlüsselt
nothing|4|Eingabe zu Ende, bevor ein Wert kam: es wird nichts verschlüsselt
empty|2|Leerer Wert: ein Wert der Zugangsdaten ist nie leer
EOF
}

# "echo Grüße| wendro-encipher.exe" at a cp850 console hands over the
# console's bytes: they are enciphered as they came, with a warning that
# they are taken as cp1252; at a cp1252 console the same line gives none.
check_encipher_piped_at_console() {
  local exe shown code_page native_hex name
  exe="$(winepath -w "$win_encipher" 2>/dev/null)"
  for code_page in 850 1252; do
    name="wendro-encipher.exe: echo Grüße| at a cp$code_page console"
    native_hex="$(printf 'Gr\x81\xE1e\n' | WENDRO_CIPHER_KEY="$check_key" WENDRO_CODEPAGE=CP1252 "$native_encipher")"
    [[ "$code_page" == 1252 ]] &&
      native_hex="$(printf 'Gr\xFC\xDFe\n' | WENDRO_CIPHER_KEY="$check_key" WENDRO_CODEPAGE=CP1252 "$native_encipher")"
    shown="$(WENDRO_CIPHER_KEY="$check_key" on_console "" "wine cmd /c 'chcp $code_page & echo Grüße| $exe'" |
      tr -d '\r\n')" || true
    if [[ "$shown" != *"code page: $code_page"* ]]; then
      failure "$name" "the console's code page is not $code_page: $shown"
    elif [[ "$shown" != *"$native_hex" ]]; then
      failure "$name" "Linux helper: $native_hex" "console: $shown"
    elif [[ "$code_page" == 850 && "$shown" != *"Warnung: Wert aus Umleitung mit Zeichen über ASCII, Konsole in Codepage 850, Installation in Codepage 1252: verschlüsselt als Codepage 1252; an der Konsole den Wert eintippen"* ]]; then
      failure "$name" "no warning: $shown"
    elif [[ "$code_page" == 1252 && "$shown" == *Warnung* ]]; then
      failure "$name" "a warning where the code pages agree: $shown"
    else
      pass "$name ($native_hex)"
    fi
  done
}

# Run from a folder whose name holds an umlaut, or a character the ANSI
# code page lacks, the console's last line names the account file with the
# folder's name as the system gives it, whatever code page the installation
# names (the console is 80 columns wide: the line's end may be cut).
check_account_path_on_console() {
  local folder code_page root shown name
  for folder in Übergabe Łódź; do
    for code_page in "" CP850 UTF-8; do
      name="console: the account's path keeps the folder's name $folder (WENDRO_CODEPAGE=${code_page:-unset})"
      root="$work/$folder"
      [[ -d "$root" ]] || make_tool_root "$root"
      shown="$(cd "$root/run/work" && WENDRO_CODEPAGE="$code_page" on_console "" "wine '$win_exe' NO_SUCH_DSN NO_SUCH_DSN")" ||
        true
      if grep -q "Bilanz: .*\\\\$folder\\\\Quorvalis_php\\\\log\\\\" <<<"$shown"; then
        pass "$name"
      else
        failure "$name" "shown: $(grep -a 'Bilanz:' <<<"$shown" | tr -d '\r')"
      fi
    done
  done
}

# Two Ctrl-C at the console while the run hangs in a statement (another
# session holds the SQLite target locked): the first waits for the next
# record, which does not come; the second ends the run with the first one's
# status, 130, after the run log's line and the account of what was known.
check_ctrl_c_twice() {
  local name="console: a second Ctrl-C ends a run that hangs in a statement (exit 130, account and run log written)"
  local root="$work/ctrl-c" message rc=0 head account
  if ! message="$(prepare_root "$root" "$native_encipher")"; then
    failure "$name" "$message"
    return
  fi
  python3 -c 'import sqlite3, sys, time
connection = sqlite3.connect(sys.argv[1], isolation_level=None)
connection.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
time.sleep(150)' "$root/tgt.db" >"$root/lock.out" &
  local lock_pid=$!
  local account_file="$root/Quorvalis_php/log/WendroRun#Bilanz.txt"
  {
    for _ in $(seq 600); do [[ -s "$root/run/work/Device.dat" ]] && break; sleep 0.1; done
    sleep 2
    printf '\003'
    sleep 3
    head="$(cat "$account_file" 2>/dev/null)"
    printf '%s' "$head" >"$root/account.after-first"
    printf '\003'
    for _ in $(seq 300); do grep -q 'Lauf abgebrochen' "$account_file" 2>/dev/null && break; sleep 0.1; done
    sleep 1
  } | (cd "$root/run/work" && ODBCINI="$root/odbc.ini" WENDRO_CIPHER_KEY="$check_key" LC_ALL=C.UTF-8 timeout 120 \
    script -q -e -c "wine '$win_exe' WSRC WTGT" /dev/null >"$root/console.out" 2>&1) || rc=$?
  kill "$lock_pid" 2>/dev/null || true
  wait "$lock_pid" 2>/dev/null || true
  account="$(tr -d '\r' <"$account_file" 2>/dev/null | iconv -f CP1252 -t UTF-8)"
  if [[ "$(cat "$root/lock.out")" != locked ]]; then
    failure "$name" "the target was not locked"
  elif grep -q 'Lauf abgebrochen' "$root/account.after-first"; then
    failure "$name" "the first Ctrl-C already ended the run: it did not hang"
  elif [[ "$rc" -ne 130 ]]; then
    failure "$name" "exit status $rc" "console: $(tr -d '\r' <"$root/console.out" | tail -n 3)"
  elif [[ "$account" != *$'\nLauf abgebrochen                  : mit Strg+C, Stand beim Abbruch\n'* ||
    "$account" != *$'\nERGEBNIS: Lauf nicht beendet (Strg+C)'* ]]; then
    failure "$name" "account: $(tail -n 5 <<<"$account")"
  elif [[ "$(run_log_of "$root" | grep -c '^Lauf mit Strg+C abgebrochen\.$')" -ne 1 ]]; then
    failure "$name" "run log: $(run_log_of "$root" | tail -n 3)"
  else
    pass "$name"
  fi
}

if command -v script >/dev/null; then
  command -v python3 >/dev/null && check_ctrl_c_twice
  [[ -f "$win_encipher" && -x "$native_encipher" ]] && check_encipher_at_console
  [[ -f "$win_encipher" ]] && check_encipher_refusals
  [[ -f "$win_encipher" && -x "$native_encipher" ]] && check_encipher_piped_at_console
  check_account_path_on_console
fi

run_case "no arguments: banner, command format, Parameterfehler" expect_parameter_error
run_case "one argument: parameter error, run log untouched" expect_parameter_error WSRC
run_case "SQLite source and target: connect, start and end line" expect_connected_run WSRC WTGT
run_case "data-source names in lower case, fourth argument ignored" expect_connected_run wsrc wtgt /x more
run_case "unknown source data source" expect_source_failure NO_SUCH_DSN WTGT
run_case "unknown source with /d: diagnostic line" expect_debug_line NO_SUCH_DSN WTGT /d
case_source_sql="INSERT INTO Zcs1140Trm (TrmNam, TrmMod, TrmTxt) VALUES ('STEUERZ', '3527-010', 'vor' || char(26) || 'nach');
INSERT INTO Zcs1140Com (ComNam, ComIpa) VALUES ('STEUERZ', '10.1.0.31');
INSERT INTO Zcs1140Trm (TrmNam, TrmMod, TrmTxt) VALUES ('NACHZ', '3527-010', 'hinter');
INSERT INTO Zcs1140Com (ComNam, ComIpa) VALUES ('NACHZ', '10.1.0.32');
INSERT INTO Zcs401Zls (ZlsTrm, ZlsLes, ZlsTxt) VALUES ('NACHZ', '2', 'Leser' || char(26));"
run_case "byte 0x1A inside a terminal text: the rest of Device.dat is read" expect_ctrl_z_inside_a_text WSRC WTGT
case_source_sql=""
case_env=(-u WENDRO_CIPHER_KEY)
run_case "no cipher key: console message in cp1252 to a pipe" expect_missing_key WSRC WTGT
case_env=(WENDRO_CODEPAGE=KOI8-R)
run_case "unknown WENDRO_CODEPAGE: refused before the connect" expect_unknown_code_page WSRC WTGT

finish
