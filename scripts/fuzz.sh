#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, ASan and UBSan (build-fuzz/) and
# runs each for a bounded time on its seed corpus in tests/fuzz/corpus/.
#   scripts/fuzz.sh                 every harness, 4 seconds each
#   scripts/fuzz.sh 600 bridge_call one harness, ten minutes
# New inputs go to build-fuzz/corpus/<name>, crashes to build-fuzz/crashes/;
# the committed seeds are only read. Exits non-zero on any crash, leak or UB.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-4}"
shift || true

if [[ ! -f build-fuzz/build.ninja ]]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELIRA_FUZZ=ON -DVELIRA_TESTS=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
fi
cmake --build build-fuzz --target velira_fuzzers || exit 1

names=("$@")
if ((${#names[@]} == 0)); then
  for dir in tests/fuzz/corpus/*/; do names+=("$(basename "$dir")"); done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
mkdir -p build-fuzz/crashes
for name in "${names[@]}"; do
  mkdir -p "build-fuzz/corpus/$name"
  if build-fuzz/tests/fuzz/"fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="build-fuzz/crashes/$name-" -print_final_stats=0 \
       "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name" >"build-fuzz/$name.log" 2>&1; then
    echo "fuzz $name: ok ($(grep -c 'NEW\|REDUCE' "build-fuzz/$name.log") new inputs in ${seconds}s)"
  else
    echo "fuzz $name: FAILED, log build-fuzz/$name.log:"
    tail -n 40 "build-fuzz/$name.log"
    failed+=("$name")
  fi
done
((${#failed[@]} == 0))
