#!/usr/bin/env bash
# Makes the Windows packages from build-win64/ (cross-built first by build-windows.sh, which
# builds only what changed): mapswitch-<version>-win64.zip, a portable folder with both programs
# and the DLLs they load that Windows lacks, and mapswitch-<version>-setup.exe, the installer of
# packaging/windows/mapswitch.nsi. Usage: package-windows.sh [FOLDER] (default
# build-win64/packages); the folder is made afresh and printed last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-win64
out=$(realpath -m "${1:-$build/packages}")

source "$root/scripts/lib/install_missing.sh"
install_missing nsis zip
source "$root/scripts/lib/windows_dlls.sh"
bash "$root/scripts/build-windows.sh" --target mapswitch mapswitch-dl >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
prefix=$(sed -n 's/^MAPSWITCH_WIN64_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[ -n "$version" ] && [ -n "$prefix" ] || { echo "build-win64 is not configured" >&2; exit 1; }
name=mapswitch-$version-win64

work=$(mktemp -d "$build/package.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/$name
mkdir -p "$stage"
programs=(mapswitch.exe mapswitch-dl.exe)
# Debug information stays in the build: it is most of the programs' size.
for program in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$program" "$build/$program"
done
mapfile -t folders < <(echo "$prefix/bin"; mingw_runtime_folders)
mapfile -t dlls < <(dlls_to_ship "${folders[@]}" -- "${programs[@]/#/$build/}")
for dll in "${dlls[@]}"; do cp "$dll" "$stage/"; done

rm -rf "$out"
mkdir -p "$out"
(cd "$work" && zip -qrX "$out/$name.zip" "$name")

# The installer's file list, one by one both ways: the uninstaller removes exactly these.
{
  echo '!macro install_program_files'
  for file in "$stage"/*; do echo "  File \"$file\""; done
  echo '!macroend'
  echo '!macro remove_program_files'
  for file in "$stage"/*; do echo "  Delete \"\$INSTDIR\\$(basename "$file")\""; done
  echo '!macroend'
} >"$work/files.nsh"
makensis -V2 -WX -DBUILD_NSH="$build/packaging/windows/build.nsh" -DFILES_NSH="$work/files.nsh" \
  -DOUTFILE="$out/mapswitch-$version-setup.exe" "$root/packaging/windows/mapswitch.nsi" >&2
echo "$out"
