#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ for longer than scripts/test.sh does.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is the time of each target (default 600); TARGET names a target
# (fuzz/<target>_fuzz.cpp; default all). Targets run up to one per core at a
# time. Each target keeps the corpus it grows in build-fuzz/corpus/<target>/
# from run to run, seeded from fuzz/corpus/<target>/; crashing, leaking or
# slow inputs land in build-fuzz/artifacts/<target>/ and the output of
# libFuzzer in build-fuzz/logs/<target>.log. To rerun one input:
#
#   build-fuzz/fuzz/fuzz_<target> build-fuzz/artifacts/<target>/crash-...
#
# WENDRO_FUZZ_ARGS passes further libFuzzer options (e.g. "-fork=4" or
# "-use_value_profile=1"); WENDRO_FUZZ_TIMEOUT (seconds per input, default
# 10) and WENDRO_FUZZ_RSS_MB (default 2048) set the limits. The exit status
# is 1 when any target stopped on a finding.
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$WENDRO_ROOT"

seconds=600
if [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
if [[ $# -gt 0 && "$1" == -* ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 2
fi
[[ "$seconds" -gt 0 ]] || { fail "SECONDS must be more than 0"; exit 2; }

step "Debian packages"
ensure_packages "${WENDRO_BUILD_PACKAGES[@]}" "${WENDRO_CLANG_PACKAGES[@]}" || exit 1

step "Fuzz build ($(relative "$WENDRO_FUZZ_BUILD_DIR"), clang, libFuzzer + ASan + UBSan)"
build_fuzz || exit 1

targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || mapfile -t targets < <(fuzz_targets)

# run_fuzz_targets keeps everything of a target under <root>/<target>/; here
# the corpus, the findings and the log stay in build-fuzz/ (the scratch
# folders of the targets go to a temporary folder of this run).
runs_root="$(mktemp -d /tmp/wendro-fuzz-run.XXXXXX)"
# shellcheck disable=SC2317  # called by the trap
cleanup() { rm -rf "$runs_root"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for target in "${targets[@]}"; do
  mkdir -p "$runs_root/$target" "$WENDRO_FUZZ_BUILD_DIR/corpus/$target" \
    "$WENDRO_FUZZ_BUILD_DIR/artifacts/$target" "$WENDRO_FUZZ_BUILD_DIR/logs"
  ln -sfn "$WENDRO_FUZZ_BUILD_DIR/corpus/$target" "$runs_root/$target/corpus"
  ln -sfn "$WENDRO_FUZZ_BUILD_DIR/artifacts/$target" "$runs_root/$target/artifacts"
done

step "Fuzzing (${targets[*]}; $seconds s each, up to $WENDRO_JOBS at a time)"
mkdir -p "$runs_root/tmp"
status=0
(
  export TMPDIR="$runs_root/tmp"
  run_fuzz_targets "$seconds" "$runs_root" "${targets[@]}"
) || status=1
for target in "${targets[@]}"; do
  [[ -f "$runs_root/$target/fuzz.log" ]] && cp "$runs_root/$target/fuzz.log" "$WENDRO_FUZZ_BUILD_DIR/logs/$target.log"
done

step "Summary"
info "corpus:    $(relative "$WENDRO_FUZZ_BUILD_DIR")/corpus/<target>"
info "findings:  $(relative "$WENDRO_FUZZ_BUILD_DIR")/artifacts/<target>"
info "logs:      $(relative "$WENDRO_FUZZ_BUILD_DIR")/logs/<target>.log"
if [[ "$status" -eq 0 ]]; then info "result:    no finding"; else info "result:    FINDINGS (see above)"; fi
exit "$status"
