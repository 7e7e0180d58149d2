#!/bin/sh
# Runs each case of the hostile-page benchmark in a process of its own, so that each crawl's peak
# resident memory is its own. Usage: bench/hostile_pages.sh [build folder, default build/release]
set -eu
build=${1:-build/release}
"$build/bench/hostile_page_bench" --benchmark_list_tests | while read -r name; do
  "$build/bench/hostile_page_bench" --benchmark_filter="^$name\$" --benchmark_format=console
done
