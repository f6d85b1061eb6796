#!/usr/bin/env bash
# Builds the shipped 32-bit Kelvaris.exe and the 64-bit one and writes
# dist/Kelvaris-<version>.zip: both exes (the 64-bit one as Kelvaris-x64.exe),
# the 32-bit KelvarisCheck.exe (it checks either exe on the user's desktop),
# the users' guide in English (README.txt) and in Japanese (README-ja.txt),
# LICENSE.txt and SHA256SUMS, at the top of the zip: Explorer's "Extract All"
# puts them in a folder named after the zip, Kelvaris-<version>, as the
# guides say. The version is the version resource's, by way of CMake.
#
# The same sources give the same zip, byte for byte, in any folder: every
# entry carries the time SOURCE_DATE_EPOCH (default: the time of the last
# commit), fixed attributes and a fixed order. That time's UTC day is also
# the date of the guides' newest history entry (@DATE@).
#
#   scripts/package.sh [OUTDIR]      (default OUTDIR: dist/)
#   scripts/package.sh --files       (prints the package's file names)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# The files of the package, in the zip's order. Every name is ASCII: Explorer
# before Windows 10 reads zip entry names in the system code page (CP932 on
# Japanese Windows) whatever the zip's UTF-8 flag says, so a Japanese name
# would show garbled there. SHA256SUMS, last, lists the others.
files=(Kelvaris.exe Kelvaris-x64.exe KelvarisCheck.exe README.txt README-ja.txt LICENSE.txt SHA256SUMS)
if [[ ${1:-} == --files ]]; then
  printf '%s\n' "${files[@]}"
  exit 0
fi
out=${1:-$root/dist}

bash scripts/setup.sh >/dev/null
jobs=${KELVARIS_JOBS:-2}
for preset in mingw-i686 mingw-x86_64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target Kelvaris -j "$jobs" >/dev/null
done
cmake --build --preset mingw-i686 --target KelvarisCheck -j "$jobs" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw-i686/CMakeCache.txt)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || {
  echo "package: no version in build/mingw-i686/CMakeCache.txt" >&2
  exit 1
}
exe32=build/mingw-i686/Kelvaris.exe
exe64=build/mingw-x86_64/Kelvaris.exe
# Each exe must be what its name in the package says and carry this version.
check_exe() {
  local exe=$1 format=$2
  x86_64-w64-mingw32-objdump -f "$exe" | grep -q "file format $format" || {
    echo "package: $exe is not $format" >&2
    exit 1
  }
  strings -a -el "$exe" | grep -qx "$version" || {
    echo "package: $exe carries no version $version" >&2
    exit 1
  }
}
check32=build/mingw-i686/KelvarisCheck.exe
check_exe "$exe32" pei-i386
check_exe "$exe64" pei-x86-64
check_exe "$check32" pei-i386

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
    echo "package: not a git clone: set SOURCE_DATE_EPOCH" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
day=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)

name=Kelvaris-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp "$exe32" "$stage/$name/Kelvaris.exe"
cp "$exe64" "$stage/$name/Kelvaris-x64.exe"
cp "$check32" "$stage/$name/KelvarisCheck.exe"
# Text for Notepad on every supported Windows: UTF-8 with a byte-order mark
# and CRLF line ends. Notepad before Windows 10 1903 guesses the code page of
# a file without a byte-order mark (the system's, CP932 or CP1252) and shows
# the Japanese texts garbled, and before 1809 it shows a file with bare LF
# ends as one long line.
to_windows_text() { printf '\xef\xbb\xbf' && sed -e 's/$/\r/' "$1"; }
# The project's public page, put in for @SITE@ in the guides' author block.
# It has none yet; each guide then says so in its own language, and its
# next lines say where a report goes meanwhile.
site=${KELVARIS_SITE:-}
site_text() { printf '%s' "${site:-$1}" | sed -e 's/[&|\\]/\\&/g'; }
guide() {
  sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$day/g" -e "s|@SITE@|$(site_text "$2")|g" "$1"
}
guide docs/user-readme.txt "none yet" >"$stage/readme.txt"
to_windows_text "$stage/readme.txt" >"$stage/$name/README.txt"
# The Japanese guide is kept in that form already, so that its copy in the
# repository opens right in Notepad too (.gitattributes keeps git from
# converting it); scripts/guides-check.sh checks the form.
guide docs/user-readme-ja.txt "まだありません" >"$stage/$name/README-ja.txt"
to_windows_text LICENSE >"$stage/$name/LICENSE.txt"
# The checksums with CRLF ends too, so that Notepad and `type` show them as
# lines; sha256sum -c reads them either way.
(cd "$stage/$name" && sha256sum "${files[@]::${#files[@]}-1}" | sed -e 's/$/\r/' >SHA256SUMS)

mkdir -p "$out"
zip=$out/$name.zip
python3 - "$stage" "$name" "$zip" "${files[@]}" <<'PY'
import os, sys, time, zipfile
stage, name, zip_path, *files = sys.argv[1:]
# Zip times are local times of day in two-second steps from 1980 on; the
# time is written as UTC so that the zone of the build does not matter.
stamp = max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800)
date_time = time.gmtime(stamp)[:6]
with zipfile.ZipFile(zip_path + ".tmp", "w") as z:
    for f in files:
        info = zipfile.ZipInfo(f, date_time)
        info.create_system = 0  # MS-DOS attributes: no owner, no Unix mode
        info.external_attr = 0x20  # archive
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name, f), "rb") as src:
            z.writestr(info, src.read(), compresslevel=9)
os.replace(zip_path + ".tmp", zip_path)
PY
(cd "$out" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "package: $zip"
cat "$out/$name.zip.sha256"
