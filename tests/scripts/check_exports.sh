#!/usr/bin/env bash
# The shared library must export exactly the functions its C header declares: nothing from
# the C++ core or from linked archives leaks out.
set -euo pipefail
lib=$1
header=$2
declared=$(grep -E '^TARVELIN_API ' "$header" | grep -oE '[a-z_0-9]+\(' | sed 's/($//' | sort -u)
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort -u)
if [ "$declared" != "$exported" ]; then
  echo "exported symbols differ from the header's declarations:"
  diff <(echo "$declared") <(echo "$exported") || true
  exit 1
fi
echo "exports match the header: $(echo "$exported" | wc -l) functions"
