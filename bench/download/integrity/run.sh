#!/bin/bash
# The cost of the resume check (CRC-32C of every written byte) and of the digest check
# (SHA-256, MD5) on one file. Usage: bench/download/integrity/run.sh [work folder] [size in MiB,
# default 1024]. The work folder keeps the test file for later runs; delete it afterwards.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
work=${1:-/tmp/mapswitch-integrity-bench}
size_mib=${2:-1024}
build=$source_dir/build-bench
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMAPSWITCH_TESTS=OFF -DMAPSWITCH_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target integrity_bench >/dev/null
"$build/bench/download/integrity/integrity_bench" "$work" "$size_mib"
