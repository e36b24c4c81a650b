#!/bin/bash
# Backs up, restores and installs a generated game-like tree with our ZIP component and with
# Info-ZIP (zip -6 / unzip), 7-Zip (7zz, two threads, its fastest deflate, whose archive is the
# size of ours) and Python's zipfile (level 6): median of interleaved rounds, with our ratio to the
# fastest peer; then our peak memory at 1x, 2x and 4x the tree, and a check that the peers read our
# archive as we wrote it.
# Usage: bench/zip/run.sh [work folder] [rounds]   (needs about 6 GB free there; a tmpfs such as
# /dev/shm keeps the shared disk's write-back out of the figures)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/tmp/mapswitch-zip-bench}
rounds=${2:-3}
build=$source_dir/build-bench
mkdir -p "$work"
work=$(cd "$work" && pwd)

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMAPSWITCH_TESTS=OFF -DMAPSWITCH_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target zip_bench >/dev/null
bench=$build/bench/zip/zip_bench

tree=$work/tree
[ -d "$tree" ] || python3 "$source_dir/bench/zip/make_tree.py" "$tree"
[ -f "$work/Map1.zip" ] || head -c 157M /dev/urandom >"$work/Map1.zip"
if [ ! -f "$work/pack.zip" ]; then  # a map pack: six kinds of the tree's folders, packed by Info-ZIP
  (cd "$tree" && zip -qr -6 "$work/pack.zip" 地图* 纹理* 模型* 音效* 粒子* 场景*)
fi
echo "tree: $(find "$tree" -type f | wc -l) files, $(du -sm "$tree" | cut -f1) MB;" \
  "Map1.zip $(du -m "$work/Map1.zip" | cut -f1) MB; pack $(du -m "$work/pack.zip" | cut -f1) MB"
cat $(find "$tree" -type f) "$work/Map1.zip" >/dev/null  # every tool starts with its input in the page cache

python3 "$source_dir/bench/zip/compare.py" "$work" "$bench" "$rounds"

unzip -tq "$work/backup-ours.zip" >/dev/null && echo "our backup passes unzip -t"
7zz t "$work/backup-ours.zip" >/dev/null && echo "our backup passes 7-Zip's test"
python3 -c "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)" \
  "$work/backup-ours.zip" && echo "our backup passes Python's test"
for tool in Info-ZIP 7-Zip Python; do
  diff -r "$tree" "$work/restore-$tool" >/dev/null && echo "$tool restores our backup to the tree"
done
diff -r "$tree" "$work/restore-ours" >/dev/null && echo "our restore matches the tree"

# Peak memory grows with nothing but the number of entries: 2x and 4x are hard-linked copies.
for copies in 2 4; do
  [ -d "$work/tree$copies" ] || { mkdir "$work/tree$copies"; for i in $(seq "$copies"); do cp -al "$tree" "$work/tree$copies/$i"; done; }
done
for size in "1x:$tree" "2x:$work/tree2" "4x:$work/tree4"; do
  rm -rf "$work/scale.zip" "$work/scale-out"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$bench" compress "${size#*:}" "$work/scale.zip"
  read -r pack_seconds pack_kb <"$work/time.txt"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$bench" unpack "$work/scale.zip" "$work/scale-out"
  read -r unpack_seconds unpack_kb <"$work/time.txt"
  printf 'ours at %s the tree: backup %6.2f s peak %3d MiB, restore %6.2f s peak %3d MiB\n' "${size%%:*}" \
    "$pack_seconds" $((pack_kb / 1024)) "$unpack_seconds" $((unpack_kb / 1024))
done
rm -rf "$work/scale.zip" "$work/scale-out"
