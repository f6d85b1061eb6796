#!/usr/bin/env bash
# Makes Debian's 32-bit Wine runnable beside the host's 64-bit one, for the
# shipped 32-bit Kelvaris.exe. This kernel runs no 32-bit Linux programs, so
# the i386 loader runs under qemu's user-mode emulator:
#
#   - qemu-user-static and the i386 architecture are added to the host (the
#     only change outside the root folder);
#   - the i386 packages of wine32 are fetched from Debian's archive and
#     unpacked, not installed, into a private root folder (ROOT below);
#   - ROOT/usr/lib/wine becomes a loader folder holding both bitnesses, so
#     each half of Wine finds the other: `wine` (the i386 loader through
#     qemu), `wine64` (a copy of the host's loader: a symlink would resolve
#     back to the host's folder, which has no 32-bit loader), and `wine-any`,
#     which runs a program with the loader that fits its PE header.
#
# Usage: setup.sh [ROOT]   (default: see paths.sh)
# Idempotent: a root whose stamp matches this recipe is left alone; runs at
# the same time wait for each other.
set -euo pipefail
cd "$(dirname "$0")/../.."

here=$PWD/scripts/wine32
# shellcheck source=paths.sh
source "$here/paths.sh"
root=${1:-$(wine32_root)}
[[ $root == /* ]] || root="$PWD/$root"

log() { echo "wine32: $*" >&2; }

sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

installed() { [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]; }

# ---- host: the i386 architecture and qemu ----------------------------------
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  "${sudo[@]}" dpkg --add-architecture i386
  "${sudo[@]}" apt-get update -q
fi
if ! installed qemu-user-static; then
  log "installing qemu-user-static"
  "${sudo[@]}" apt-get install -y -q --no-install-recommends qemu-user-static
fi
# A package list read before i386 was added knows no i386 packages.
if ! apt-cache show wine32:i386 >/dev/null 2>&1; then
  "${sudo[@]}" apt-get update -q
fi

# The i386 half must be the very version of the host's wine64: both talk to
# the same wineserver, whose protocol changes between versions.
version=$(dpkg-query -W -f='${Version}' wine64)
recipe=$(cat "$0" "$here/mapfix.c" "$here/wine" "$here/wine-any" | sha256sum | cut -c1-16)
stamp="wine $version recipe $recipe"
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
if [[ -f $root/.stamp && $(cat "$root/.stamp") == "$stamp" ]]; then
  exit 0
fi

log "building the i386 Wine root in $root (wine $version)"
rm -rf "$root"
mkdir -p "$root.debs"
packages=$(apt-get install -s --no-install-recommends "wine32:i386=$version" "libwine:i386=$version" \
  libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxrender1:i386 libxinerama1:i386 \
  libxcomposite1:i386 libxfixes3:i386 libxxf86vm1:i386 2>/dev/null |
  awk '/^Inst / && $2 ~ /:i386$/ { v = $3; gsub(/[()]/, "", v); print $2 "=" v }')
[[ -n $packages ]] || {
  log "apt found no i386 packages of wine32 $version"
  exit 1
}
# Only the i386 packages: what is architecture-independent or Multi-Arch:
# foreign is the host's business, and the host has it.
(cd "$root.debs" && apt-get download -q $packages >/dev/null 2>"$root.debs/download.log") || {
  cat "$root.debs/download.log" >&2
  exit 1
}
mkdir -p "$root"
for deb in "$root.debs"/*.deb; do dpkg-deb -x "$deb" "$root"; done
rm -rf "$root.debs"

# The i386 dynamic linker reads the root's own cache (through qemu's -L);
# without it the i386 FreeType is not found and menu text breaks.
echo 'include /etc/ld.so.conf.d/*.conf' >"$root/etc/ld.so.conf"
ldconfig -r "$root"

# The MAP_FIXED_NOREPLACE fix, preloaded into every i386 process.
lib=usr/lib/i386-linux-gnu/libmapfix.so
gcc -m32 -O2 -fPIC -ffreestanding -fno-stack-protector -nostdlib -c "$here/mapfix.c" \
  -o "$root/mapfix.o"
ld -m elf_i386 -shared -o "$root/$lib" "$root/mapfix.o" "$root/lib/i386-linux-gnu/libc.so.6"
rm -f "$root/mapfix.o"
echo "/$lib" >"$root/etc/ld.so.preload"

# The loader folder of both bitnesses.
bin=$root/usr/lib/wine
mv "$bin/wine" "$bin/wine32"
cp /usr/lib/wine/wine64 "$bin/wine64"
mkdir -p "$root/usr/lib/x86_64-linux-gnu"
ln -sfn /usr/lib/x86_64-linux-gnu/wine "$root/usr/lib/x86_64-linux-gnu/wine"
install -m 755 "$here/wine" "$bin/wine"
install -m 755 "$here/wine-any" "$bin/wine-any"

echo "$stamp" >"$root/.stamp"
log "ready: $bin/wine-any"
