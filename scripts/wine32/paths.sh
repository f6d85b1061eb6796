# Where the private i386 Wine root lives (sourced by the scripts). Outside the
# checkout by default, in the user's cache, so that fresh clones share one
# root instead of fetching 130 MB again; KELVARIS_WINE32_ROOT overrides it.
wine32_root() {
  echo "${KELVARIS_WINE32_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvaris/wine32}"
}
