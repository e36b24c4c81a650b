#!/usr/bin/env bash
# The Windows packages under Wine, as a player uses them. The zip: unpacked into a fresh folder,
# exactly both programs and the DLLs they load that Windows lacks, the window program started
# from there keeping its files beside itself, mapswitch-dl.exe printing the project's version. The
# installer: a silent machine install (files, Start-menu shortcut, the uninstall key with the
# version), the installed program started (its files under the user's LocalAppData, nothing
# written into Program Files), a silent uninstall that leaves nothing of ours but the user's data;
# then a per-user install into a folder of the user's that holds another file, which survives.
# Usage, on a desktop that tests/windows/on_wine_desktop.sh made:
#   windows_packages.sh PACKAGE_FOLDER BUILD_DIR
# Screenshots land in BUILD_DIR/artifacts/winpkg_*.png.
set -euo pipefail
packages=$(realpath "$1") build=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
artifacts=$build/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/mapswitch-winpkg-XXXXXX)
source "$source_dir/tests/windows/wine_windows.sh"
version=$(sed -n 's/^project(mapswitch VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
zip_file=$packages/mapswitch-$version-win64.zip
setup=$packages/mapswitch-$version-setup.exe
drive_c=$WINEPREFIX/drive_c
portable=$drive_c/mapswitch-portable
users_folder=$drive_c/mapswitch-tools  # a folder of the user's, chosen for a per-user install
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\mapswitch'
# The marker's name as the build gave it to the installer.
marker=$(sed -n 's/^!define INSTALLED_MARKER "\(.*\)"$/\1/p' "$build/packaging/windows/build.nsh")
[ -n "$marker" ] || { echo "FAIL: windows_packages: no marker name in the build" >&2; exit 1; }

program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work" "$portable" "$users_folder" "$drive_c/Games"
}
trap cleanup EXIT
fail() {
  echo "FAIL: windows_packages: $*" >&2
  import -window root "$artifacts/winpkg_failure.png" 2>/dev/null || true
  exit 1
}
shot() { import -window root "$artifacts/winpkg_$1.png"; }
unix_path() { winepath -u "$1" 2>/dev/null; }
windows_variable() { timeout 60 wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
listing() { (cd "$1" && find . -mindepth 1 | sort); }
key_value() {  # key_value ROOT VALUE: a value of our uninstall key, empty when there is none
  timeout 60 wine reg query "$1\\$uninstall_key" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
# settle SECONDS CONDITION...: polls until the condition holds; false when time is up.
settle() {
  local _
  for _ in $(seq $(($1 * 10))); do "${@:2}" && return 0; sleep 0.1; done
  return 1
}
# run_mapswitch FOLDER PROGRAM NAME: the program started from its folder until the main window
# shows (photographed as NAME), then closed; it must end with code 0.
run_mapswitch() {
  start_mapswitch "$1" "$2" "$work/program.log"
  wait_until "the main window of $2 shows" 60 viewable "$MAIN_TITLE"
  sleep 1
  shot "$3"
  close_window "$MAIN_TITLE"
  local code=0
  wait "$program_pid" || code=$?
  program_pid=
  [ "$code" = 0 ] || { cat "$work/program.log" >&2; fail "$2 ended with $code"; }
}

[ -f "$zip_file" ] || fail "no $zip_file"
[ -f "$setup" ] || fail "no $setup"
local_app_data=$(unix_path "$(windows_variable LOCALAPPDATA)")
program_files=$(unix_path "$(windows_variable ProgramW6432)")
common_programs=$(unix_path "$(windows_variable ProgramData)")/Microsoft/Windows/Start\ Menu/Programs
user_programs=$(unix_path "$(windows_variable APPDATA)")/Microsoft/Windows/Start\ Menu/Programs
[ -d "$local_app_data" ] && [ -d "$program_files" ] || fail "the prefix's folders are not found"
data=$local_app_data/mapswitch
installed=$program_files/mapswitch
# What an earlier run that failed half-way may have left.
rm -rf "$data" "$installed" "$portable" "$users_folder"
rm -f "$common_programs/mapswitch.lnk" "$user_programs/mapswitch.lnk"
for root in HKLM HKCU; do timeout 60 wine reg delete "$root\\$uninstall_key" /f >/dev/null 2>&1 || true; done
lay_out_demo_game "$work"

# --- The zip ---------------------------------------------------------------------------------
mkdir -p "$portable"
unzip -q "$zip_file" -d "$portable"
[ "$(ls "$portable")" = "mapswitch-$version-win64" ] || fail "the zip's top folder is $(ls "$portable" | tr '\n' ' ')"
folder=$portable/mapswitch-$version-win64
# Exactly the programs and DLLs: every DLL that a file of the folder imports is in the folder or
# is one of the system's own (Wine's system32 stands for Windows'); every DLL in the folder is
# imported by one of the others.
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
needed=" "
for file in "$folder"/*; do
  case ${file##*/} in
    mapswitch.exe | mapswitch-dl.exe | *.dll) ;;
    *) fail "the zip holds ${file##*/}, which is neither a program nor a DLL" ;;
  esac
  while IFS= read -r dll; do
    needed+="${dll,,} "
    [ -n "$(find "$folder" "$drive_c/windows/system32" -maxdepth 1 -iname "$dll" -print -quit)" ] ||
      fail "${file##*/} needs $dll, which the zip lacks"
  done < <(imports "$file")
done
for program in mapswitch.exe mapswitch-dl.exe; do
  [ -f "$folder/$program" ] || fail "the zip lacks $program"
  # Without it, Windows would divert the programs' writes into Program Files to a per-user store.
  grep -qa 'requestedExecutionLevel level="asInvoker"' "$folder/$program" ||
    fail "$program declares no asInvoker execution level"
  # An icon group (resource type 14) in the type table, else Explorer and the Start menu show
  # the system's blank one.
  x86_64-w64-mingw32-objdump -p "$folder/$program" | grep -qE '^[0-9a-f]+   Entry: ID: 0x00000e,' ||
    fail "$program carries no icon"
done
for dll in "$folder"/*.dll; do
  [ -e "$dll" ] || continue
  name=${dll##*/}
  [[ $needed == *" ${name,,} "* ]] || fail "the zip holds $name, which nothing loads"
done
echo "zip: $(listing "$folder" | tr '\n' ' ')"

printed=$(cd "$folder" && timeout 60 wine ./mapswitch-dl.exe --version 2>/dev/null | tr -d '\r')
grep -qw "$version" <<<"$printed" || fail "mapswitch-dl.exe --version printed '$printed', not $version"

windows_folder="C:\\mapswitch-portable\\mapswitch-$version-win64"
run_mapswitch "$folder" "$windows_folder\\mapswitch.exe" zip_main_window
[ -d "$folder/地图包" ] || fail "the portable copy made no map pack folder beside itself"
[ -f "$folder/SkinH_EL.dll" ] || fail "the portable copy wrote no skin library beside itself"
[ ! -e "$data" ] || fail "the portable copy wrote into the user's data folder"

# --- The installer: a machine install ----------------------------------------------------------
timeout 120 wine "$setup" /S || fail "the silent install failed"
[ -d "$installed" ] || fail "nothing was installed into Program Files"
expected=$(listing "$folder" | grep -v -e '地图包' -e SkinH_EL.dll; printf './%s\n' uninstall.exe "$marker")
expected=$(sort <<<"$expected")
after_install=$(listing "$installed")
[ "$after_install" = "$expected" ] ||
  fail "Program Files\\mapswitch holds: $(tr '\n' ' ' <<<"$after_install"), not $(tr '\n' ' ' <<<"$expected")"
for file in mapswitch.exe mapswitch-dl.exe; do
  cmp -s "$installed/$file" "$folder/$file" || fail "the installed $file differs from the zip's"
done
[ -f "$common_programs/mapswitch.lnk" ] || fail "no Start-menu shortcut for all users"
[ "$(key_value HKLM DisplayVersion)" = "$version" ] || fail "the uninstall key's version is '$(key_value HKLM DisplayVersion)'"
[ "$(key_value HKLM Publisher)" = "mapswitch developers" ] || fail "the uninstall key names no publisher"
[ -n "$(key_value HKLM EstimatedSize)" ] || fail "the uninstall key gives no size"

run_mapswitch "$installed" 'C:\Program Files\mapswitch\mapswitch.exe' installed_main_window
[ -d "$data/地图包" ] || fail "the installed program made no map pack folder under LocalAppData"
[ -f "$data/SkinH_EL.dll" ] || fail "the installed program wrote no skin library under LocalAppData"
[ "$(listing "$installed")" = "$after_install" ] || fail "the installed program wrote into Program Files"
touch "$data/地图包/我的地图.zip"  # a pack of the user's

timeout 120 wine "$installed/uninstall.exe" /S || fail "the silent uninstall failed"
# The uninstaller runs on as a copy of itself in the temporary folder.
settle 60 test ! -e "$installed" ||
  fail "the uninstaller left in Program Files\\mapswitch: $(listing "$installed" | tr '\n' ' ')"
[ ! -e "$common_programs/mapswitch.lnk" ] || fail "the uninstaller left the Start-menu shortcut"
[ -z "$(key_value HKLM DisplayVersion)" ] || fail "the uninstaller left the uninstall key"
[ -f "$data/地图包/我的地图.zip" ] || fail "the uninstaller removed the user's map packs"

# --- A per-user install into a folder of the user's --------------------------------------------
mkdir -p "$users_folder"
echo "the user's" >"$users_folder/notes.txt"
timeout 120 wine "$setup" /S /CurrentUser '/D=C:\mapswitch-tools' || fail "the per-user install failed"
[ -f "$users_folder/mapswitch.exe" ] || fail "the per-user install ignored the folder chosen with /D"
[ -f "$user_programs/mapswitch.lnk" ] || fail "no Start-menu shortcut for the user"
[ "$(key_value HKCU DisplayVersion)" = "$version" ] || fail "no per-user uninstall key"
[ -z "$(key_value HKLM DisplayVersion)" ] || fail "a per-user install wrote the machine's key"
timeout 120 wine "$users_folder/uninstall.exe" /S || fail "the per-user uninstall failed"
users_folder_back() { [ "$(listing "$users_folder")" = ./notes.txt ]; }
settle 60 users_folder_back ||
  fail "the uninstaller left the user's folder holding: $(listing "$users_folder" | tr '\n' ' ')"
[ ! -e "$user_programs/mapswitch.lnk" ] || fail "the per-user uninstall left the shortcut"
[ -z "$(key_value HKCU DisplayVersion)" ] || fail "the per-user uninstall left its key"
[ -f "$data/地图包/我的地图.zip" ] || fail "the per-user uninstall removed the user's map packs"
rm -rf "$data"
echo "windows packages under Wine: passed"
