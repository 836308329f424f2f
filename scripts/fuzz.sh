#!/usr/bin/env bash
# Builds everything with clang, ASan and UBSan (preset "fuzz") and runs each
# libFuzzer target of fuzz/ for SECONDS (default 30) from its seed corpus in
# fuzz/corpus/<target>/. New inputs found go to build/fuzz/corpus/<target>/
# (kept between runs); a crash leaves its input in build/fuzz/crashes/ and is
# named in the output. Exit status 1 when any target failed.
set -euo pipefail
seconds="${1:-30}"
case "$seconds" in ''|*[!0-9]*) echo "fuzz: SECONDS must be a whole number, got '$seconds'" >&2; exit 2 ;; esac
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh" fuzz

out="$root/build/fuzz"
mkdir -p "$out/crashes"
failed=()
for seeds in "$root"/fuzz/corpus/*/; do
  name="$(basename "$seeds")"
  binary="$out/fuzz/${name}_fuzz"
  [ -x "$binary" ] || { echo "fuzz: $binary is missing" >&2; failed+=("$name"); continue; }
  work="$out/corpus/$name"
  mkdir -p "$work"
  log="$out/$name.log"
  echo "== fuzz $name for ${seconds}s"
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$out/crashes/$name-" "$work" "$seeds" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    echo "   ok: ${runs:-?} runs, corpus $(ls "$work" | wc -l) inputs"
  else
    crash="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)"
    echo "   FAILED: input ${crash:-(none written)}; log $log"
    grep -m 20 -E "ERROR|runtime error|SUMMARY|#[0-9]+ 0x" "$log" | head -20 | sed 's/^/   /'
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all targets ran clean"
