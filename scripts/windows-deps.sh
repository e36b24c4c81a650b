#!/usr/bin/env bash
# Installs the Windows cross compiler and Wine, and cross-builds the libraries that Windows lacks
# (curl with Schannel, PCRE2, libdeflate, zlib with minizip, GoogleTest) from Debian's source
# packages into a prefix under /var/tmp. The prefix is keyed by this script, the compiler and the
# packages' versions (and the toolchain file), so it is built once and reused; the last line printed
# is its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache_root=${MAPSWITCH_WIN64_CACHE:-/var/tmp/mapswitch-win64-prefix}

export DEBIAN_FRONTEND=noninteractive

# The posix thread model: the win32 one has no std::thread, mutex or condition_variable in GCC 12.
# dpkg-dev unpacks source packages; cmake and make build them.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev cmake make
          xz-utils)
source "$root/scripts/lib/install_missing.sh"
install_missing "${packages[@]}"

# Source package -> the binary package whose version names it (no source index needed for that).
declare -A version_of=(
  [curl]=libcurl4-openssl-dev [pcre2]=libpcre2-dev [libdeflate]=libdeflate-dev
  [zlib]=zlib1g-dev [googletest]=googletest
)
candidate_version() {
  apt-cache policy "$1" 2>/dev/null | awk '/Candidate:/ { print $2; exit }'
}
key_text=$(
  cat "$0" "$root/cmake/mingw-w64.cmake" | sha256sum | cut -d' ' -f1
  x86_64-w64-mingw32-g++-posix -dumpfullversion
  for source in "${!version_of[@]}"; do echo "$source $(candidate_version "${version_of[$source]}")"; done | sort
)
key=$(printf '%s\n' "$key_text" | sha256sum | cut -c1-16)
prefix=$cache_root/$key
# Two runs at once (two work trees, say) build the prefix once: the second waits for the first.
mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  ln -sfn "$key" "$cache_root/current"
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d /var/tmp/mapswitch-win64-build.XXXXXX)
trap 'cp "$work/build.log" "$cache_root/last-build.log" 2>/dev/null; rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"
log=$work/build.log
echo "cross-building the Windows libraries into $prefix (log: $cache_root/last-build.log)" >&2

# A private source list built from the machine's own Debian entries, so that the system's apt
# configuration and package cache stay as they are.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial"
{
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && grep -E '^deb[[:space:]].*/debian' "$file" | sed 's/^deb[[:space:]]/deb-src /'
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         /URIs:[^\n]*\/debian/ {
           uri = ""; suites = ""; components = ""; options = ""
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) uri = substr($i, 6)
             if ($i ~ /^Suites:/) suites = substr($i, 8)
             if ($i ~ /^Components:/) components = substr($i, 12)
             if ($i ~ /^Signed-By:/) options = " [signed-by=" substr($i, 12) "]"
           }
           n = split(suites, s, " ")
           for (j = 1; j <= n; j++) print "deb-src" options uri " " s[j] components
         }' "$file"
  done
} | sort -u >"$apt_dir/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/none"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
             -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update -qq >>"$log" 2>&1
mkdir -p "$work/src"
# The newest version first; a mirror may lack some of them (this machine's has no security
# update's sources), so older ones are tried in turn.
fetch_source() {
  local version
  for version in $(apt-cache "${apt_options[@]}" showsrc --only-source "$1" 2>>"$log" |
                   awk '/^Version:/ { print $2 }' | sort -urV); do
    (cd "$work/src" && apt-get "${apt_options[@]}" source -qq --only-source "$1=$version" \
       >>"$log" 2>&1) && return 0
    rm -rf "$work/src/$1"[-_]*
  done
  echo "no source of $1 could be fetched; see the log:" >&2
  tail -20 "$log" >&2
  return 1
}
for source in "${!version_of[@]}"; do fetch_source "$source"; done
source_dir() { find "$work/src" -maxdepth 1 -type d -name "$1-*" | head -1; }

cross_cmake() {  # source folder, build folder, extra options...
  local from=$1 to=$2
  shift 2
  cmake -S "$from" -B "$to" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DMAPSWITCH_WIN64_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF "$@" >>"$log" 2>&1
  cmake --build "$to" -j"$(nproc)" >>"$log" 2>&1
  cmake --install "$to" >>"$log" 2>&1
}
step() { echo "  $1" >&2; }

step zlib
# Debian's zlib source has no win32/ folder (its CMake build wants the resource file there), and
# only the static library is wanted: the sources are compiled directly.
zlib_src=$(source_dir zlib)
cross_c_library() {  # library file, source folder, unit names...
  local library=$1 from=$2 objects=$work/objects-$(basename "$1" .a)
  shift 2
  mkdir -p "$objects"
  for unit in "$@"; do
    x86_64-w64-mingw32-gcc-posix -O2 -I"$prefix/include" -I"$from" -c "$from/$unit.c" \
      -o "$objects/${unit//\//_}.o" >>"$log" 2>&1
  done
  x86_64-w64-mingw32-ar rcs "$library" "$objects"/*.o
}
mkdir -p "$prefix/lib" "$prefix/include/minizip"
cross_c_library "$prefix/lib/libz.a" "$zlib_src" adler32 compress crc32 deflate gzclose gzlib \
  gzread gzwrite infback inffast inflate inftrees trees uncompr zutil
cp "$zlib_src"/{zlib.h,zconf.h} "$prefix/include/"

step minizip
minizip_src=$zlib_src/contrib/minizip
cross_c_library "$prefix/lib/libminizip.a" "$minizip_src" ioapi zip unzip
cp "$minizip_src"/{ioapi.h,zip.h,unzip.h} "$prefix/include/minizip/"

step libdeflate
# This version builds with a plain Makefile that would name the library for MSVC.
libdeflate_src=$(source_dir libdeflate)
cross_c_library "$prefix/lib/libdeflate.a" "$libdeflate_src" \
  $(cd "$libdeflate_src" && find lib -name '*.c' | sed 's/\.c$//' | sort)
cp "$libdeflate_src/libdeflate.h" "$prefix/include/"

step pcre2
cross_cmake "$(source_dir pcre2)" "$work/pcre2" -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
  -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF

step googletest
cross_cmake "$(source_dir googletest)" "$work/googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

step "curl (Schannel)"
cross_cmake "$(source_dir curl)" "$work/curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DENABLE_MANUAL=OFF -DCURL_ZLIB=ON -DZLIB_ROOT="$prefix" -DENABLE_UNICODE=OFF

touch "$prefix/.complete"
ln -sfn "$key" "$cache_root/current"
echo "$prefix"
