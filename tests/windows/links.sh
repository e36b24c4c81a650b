# Symbolic links made on the Linux side for the Windows tests (Wine 8 makes none of its own: its
# CreateSymbolicLinkW reports success and makes nothing). Usage: links.sh FOLDER; FOLDER is made
# afresh with
#   Game/Map1.zip         a file the tests check is untouched
#   Game/LEVELS           -> ../outside, a folder link inside an unpack's target
#   outside/info.txt      what a write through the link would reach
#   source/real.txt, source/sub/to_outside -> ../../outside, a folder link inside a folder to pack
set -euo pipefail
folder=$1
rm -rf "$folder"
mkdir -p "$folder/Game" "$folder/outside" "$folder/source/sub"
printf 'old map' >"$folder/Game/Map1.zip"
printf 'outside, untouched' >"$folder/outside/info.txt"
printf 'real' >"$folder/source/real.txt"
ln -s ../outside "$folder/Game/LEVELS"
ln -s ../../outside "$folder/source/sub/to_outside"
