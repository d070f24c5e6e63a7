#!/bin/sh
# Peak memory (max RSS of the whole process) of one 64 MiB exchange through
# cat: RunTask against the bare posix_spawn-and-pipes baseline. The input
# itself is 64 MiB of that.
#   bench/task_memory.sh [build folder, default build]
set -eu
bench="${1:-build}/bench/task_bench"
[ -x "$bench" ] || { echo "task_memory: $bench not built (cmake --build ${1:-build} --target task_bench)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "task_memory: needs /usr/bin/time (package time)" >&2; exit 2; }
for runner in RunTask BareSpawn; do
  # min_time 0: exactly one iteration, so the figure is one call's peak.
  kib=$(/usr/bin/time -f '%M' "$bench" --benchmark_filter="^BM_${runner}/cat_64MiB" \
          --benchmark_min_time=0 2>&1 >/dev/null | tail -n 1)
  echo "$runner cat_64MiB: max RSS $((kib / 1024)) MiB"
done
