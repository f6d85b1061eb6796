#!/usr/bin/env bash
# Checks that the build is reproducible: packages this tree, then copies its
# sources to another folder, builds and packages them there from scratch, and
# compares both Windows exes, the 32-bit KelvarisCheck.exe and the zips byte
# for byte. Also checks that the zip holds the package's files at its top, no
# folder ("Extract All" makes the folder, named after the zip, that the
# guides name), and that their checksums verify. Exits non-zero on any
# difference.
#
#   scripts/reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/reproducible
rm -rf "$work"
mkdir -p "$work"

# Both packages carry the same time, whether or not the copy is a clone.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

bash scripts/package.sh "$work/dist-here" >/dev/null

# The sources as git sees them (tracked and new files, nothing ignored), at
# another path of another length.
other=$work/a-second-copy/of-the-sources
mkdir -p "$other"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
  tar -c --null -T - | tar -x -C "$other"
(cd "$other" && KELVARIS_JOBS=${KELVARIS_JOBS:-2} bash scripts/package.sh "$work/dist-there" >/dev/null)

status=0
compare() {
  if cmp -s "$1" "$2"; then
    echo "reproducible: same bytes: ${1#"$root"/} and ${2#"$root"/}"
  else
    echo "reproducible: DIFFERENT: ${1#"$root"/} and ${2#"$root"/}" >&2
    cmp -l "$1" "$2" | head -5 >&2 || true
    status=1
  fi
}
for preset in mingw-i686 mingw-x86_64; do
  compare "$root/build/$preset/Kelvaris.exe" "$other/build/$preset/Kelvaris.exe"
done
compare "$root/build/mingw-i686/KelvarisCheck.exe" "$other/build/mingw-i686/KelvarisCheck.exe"
zip_here=$(ls "$work"/dist-here/Kelvaris-*.zip)
zip_there=$work/dist-there/$(basename "$zip_here")
compare "$zip_here" "$zip_there"

entries=$(python3 -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist())' "$zip_here")
if [[ $entries == "$(bash scripts/package.sh --files | paste -sd ' ')" ]]; then
  echo "reproducible: $(basename "$zip_here") holds the package's files, in no folder"
else
  echo "reproducible: $(basename "$zip_here") holds $entries, not the package's files alone" >&2
  status=1
fi
unpacked=$work/unpacked
mkdir -p "$unpacked"
python3 -m zipfile -e "$zip_here" "$unpacked"
if (cd "$unpacked" && sha256sum --quiet -c SHA256SUMS); then
  echo "reproducible: the checksums in $(basename "$zip_here") verify"
else
  echo "reproducible: the checksums in $(basename "$zip_here") do not verify" >&2
  status=1
fi

((status == 0)) && rm -rf "$work"
exit $status
