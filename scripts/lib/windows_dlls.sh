# dlls_to_ship FOLDER... -- PROGRAM...: the DLLs (full paths, one a line) that the Windows programs
# load and Windows does not ship: every DLL named in their import tables, and in those DLLs'
# tables in turn, that lies in one of the folders (the cross-built libraries, the mingw-w64
# runtime). A name found in none of them is the system's own. Sourced; needs
# x86_64-w64-mingw32-objdump.
dlls_to_ship() {
  local folders=() pending=() seen=" " file name found folder
  while (($#)) && [ "$1" != -- ]; do folders+=("$1"); shift; done
  shift
  pending=("$@")
  while ((${#pending[@]})); do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    while IFS= read -r name; do
      # Windows finds DLLs whatever the case of their names.
      [[ $seen == *" ${name,,} "* ]] && continue
      seen+="${name,,} "
      found=
      for folder in "${folders[@]}"; do
        found=$(find "$folder" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
        [ -n "$found" ] && break
      done
      [ -n "$found" ] || continue
      echo "$found"
      pending+=("$found")
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
}

# mingw_runtime_folders: the folders of the cross compiler's own DLLs (libstdc++, libgcc,
# winpthread).
mingw_runtime_folders() {
  local gcc_folder
  gcc_folder=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  echo "$gcc_folder"
  echo /usr/x86_64-w64-mingw32/lib
}
