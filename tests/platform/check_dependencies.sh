#!/usr/bin/env bash
# Fails when the library needs anything but the C and C++ (and sanitizer) runtimes to load.
set -euo pipefail

needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n $needed ]]
runtimes='^(lib(c|m|dl|pthread|stdc\+\+|gcc_s|asan|ubsan|tsan)\.so|ld-linux)'
if grep -Ev "$runtimes" <<<"$needed"; then
  echo "$1 must not link the libraries above" >&2
  exit 1
fi
