#!/usr/bin/env bash
# The desktop program exports its three output functions for the library, and no other
# function of its own; started where no library can be found, it says so and ends.
set -euo pipefail
program=$1

exported=$(nm -D --defined-only "$program" | awk '$2 == "T" {print $3}' | grep -v '^_' | sort)
expected=$(printf '%s\n' push_output push_output_colored push_output_with_newline)
if [ "$exported" != "$expected" ]; then
  echo "the program exports other functions than its three output functions:"
  diff <(echo "$expected") <(echo "$exported") || true
  exit 1
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/tarvelin"
cd "$folder"
status=0
QT_QPA_PLATFORM=offscreen timeout 60 ./tarvelin 2>"$folder/stderr" || status=$?
if [ "$status" -ne 1 ] || ! grep -qx 'Failed to load libtarvelin_lib.so' "$folder/stderr"; then
  echo "without a library the program ended with $status and said:"
  cat "$folder/stderr"
  exit 1
fi
echo "the program exports its output functions and refuses to start without the library"
