#!/bin/sh
# Runs each page of the hostile-page benchmark in a process of its own, so that each crawl's peak
# resident memory is its own. Usage: bench/hostile_pages.sh [build folder, default build/release]
set -eu
build=${1:-build/release}
for page in 0 1 2; do
  "$build/bench/hostile_page_bench" --benchmark_filter="BM_CrawlHostilePage/page:$page/"
done
