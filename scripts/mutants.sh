#!/usr/bin/env bash
# Mutation check: applies each mutant of tests/mutants.txt to the source, one
# at a time, builds the native unit tests incrementally, runs them, and puts
# the file back. A mutant of KelvarisCheck's own code (check/) is tried
# against the check's unit tests (tests/check), every other one against the
# program's. A mutant that every test survives is a behaviour no test
# guards. The list says, for each mutant, the file, the text replaced, the
# replacement and the behaviour it breaks.
#
#   scripts/mutants.sh [ID...]          every mutant of the list, or the named ones
#   scripts/mutants.sh --check          only check that every mutant applies
#   scripts/mutants.sh --file ID        print the file that mutant ID changes
#   scripts/mutants.sh --write ID OUT   write that file with mutant ID applied to
#                                       OUT; the tree is not touched
#
# Exit status: 0 when every mutant was killed; 1 when one survived, or did
# not build without being marked as a mutant the compiler rejects; 2 when the
# list cannot be applied as it stands (a replaced text not found exactly once
# in its file), or the tests fail without any mutant.
# The file being mutated is restored on every way out, Ctrl-C included, and
# touched, so that the next build compiles it again.
set -uo pipefail
shopt -u patsub_replacement 2>/dev/null || true
cd "$(dirname "$0")/.."
root=$PWD
list=${KELVARIS_MUTANTS:-tests/mutants.txt}
jobs=${KELVARIS_JOBS:-2}
# Generous: the whole native suite takes a few seconds; a mutant that makes
# it hang counts as killed once this runs out.
test_timeout=${KELVARIS_MUTANT_TIMEOUT:-120}

die() {
  echo "mutants: $*" >&2
  exit 2
}

# ---- the list ----

ids=()
declare -A FILE=() FROM=() TO=() BREAKS=() BUILD=()

parse() {
  local line key value id="" n=0
  [[ -r $list ]] || die "no list at $list"
  while IFS= read -r line || [[ -n $line ]]; do
    ((++n))
    [[ $line =~ ^[[:space:]]*# ]] && continue
    if [[ -z ${line//[[:space:]]/} ]]; then
      id=""
      continue
    fi
    [[ $line == *:* ]] || die "$list:$n: not a field: $line"
    key=${line%%:*}
    value=${line#*:}
    value=${value#" "}
    value=${value//\\n/$'\n'}
    case $key in
      id)
        [[ -n $value ]] || die "$list:$n: empty id"
        [[ -z ${FILE[$value]+set} ]] || die "$list:$n: id $value given twice"
        id=$value
        ids+=("$id")
        FILE[$id]="" FROM[$id]="" TO[$id]="" BREAKS[$id]="" BUILD[$id]=""
        ;;
      file | from | to | breaks | build)
        [[ -n $id ]] || die "$list:$n: $key before any id"
        case $key in
          file) FILE[$id]=$value ;;
          from) FROM[$id]=$value ;;
          to) TO[$id]=$value ;;
          breaks) BREAKS[$id]=$value ;;
          build) BUILD[$id]=$value ;;
        esac
        ;;
      *) die "$list:$n: unknown field '$key'" ;;
    esac
  done <"$list"
}

# mutate ID: sets `mutated` to ID's file with the mutant applied; returns 1
# (with `problem` set) when it cannot be applied.
mutate() {
  local id=$1 file=${FILE[$1]} from=${FROM[$1]} content rest count
  problem=""
  if [[ -z $file || ! -f $root/$file ]]; then
    problem="no file '$file'"
  elif [[ -z $from ]]; then
    problem="no text to replace"
  elif [[ -z ${BREAKS[$id]} ]]; then
    problem="no behaviour named"
  elif [[ -n ${BUILD[$id]} && ${BUILD[$id]} != fails ]]; then
    problem="build: must be 'fails' when given"
  elif [[ $from == "${TO[$id]}" ]]; then
    problem="the replacement is the text itself"
  else
    IFS= read -r -d '' content <"$root/$file"
    rest=${content//"$from"/}
    count=$(((${#content} - ${#rest}) / ${#from}))
    if ((count != 1)); then
      problem="the text occurs $count times in $file, not once"
    else
      mutated=${content/"$from"/"${TO[$id]}"}
      return 0
    fi
  fi
  return 1
}

check_all() {
  local id bad=0
  for id in "${ids[@]}"; do
    if ! mutate "$id"; then
      echo "mutants: $id: $problem" >&2
      bad=1
    fi
  done
  ((bad == 0)) || die "the list cannot be applied as it stands"
}

parse
case ${1:-} in
  --check)
    check_all
    echo "mutants: all ${#ids[@]} mutants apply"
    exit 0
    ;;
  --file)
    [[ -n ${2:-} && -n ${FILE[$2]+set} ]] || die "no mutant '${2:-}'"
    printf '%s\n' "${FILE[$2]}"
    exit 0
    ;;
  --write)
    [[ -n ${2:-} && -n ${3:-} && -n ${FILE[$2]+set} ]] || die "usage: --write ID OUT"
    mutate "$2" || die "$2: $problem"
    printf '%s' "$mutated" >"$3.tmp" && mv -f "$3.tmp" "$3"
    exit 0
    ;;
  -*) die "unknown option $1" ;;
esac

selected=("$@")
((${#selected[@]})) || selected=("${ids[@]}")
for id in "${selected[@]}"; do
  [[ -n ${FILE[$id]+set} ]] || die "no mutant '$id'"
done
check_all

# ---- the run ----

work=$(mktemp -d)
applied=""  # the file that holds a mutant right now
restore() {
  if [[ -n $applied ]]; then
    cat "$work/original" >"$root/$applied"
    applied=""
  fi
}
# The build and the tests run as jobs of their own, waited for: an interrupt
# then reaches the trap at once, whatever the job does with it, and the trap
# ends the whole job (the build's compilers too) by its process group.
set -m
child=""
in_background() {
  "$@" &
  child=$!
  wait "$child"
  local rc=$?
  child=""
  return "$rc"
}
stop_child() {
  if [[ -n $child ]]; then
    kill -TERM -- "-$child" 2>/dev/null
    wait "$child" 2>/dev/null
    child=""
  fi
}
finish() {
  stop_child
  restore
  rm -rf "$work"
}
trap finish EXIT
# The trap may run while a job's output goes to a log: it speaks on the
# script's own standard error, kept as descriptor 3.
exec 3>&2
trap 'stop_child; restore; echo "mutants: interrupted; the file is restored, build again before testing" >&3; exit 130' INT TERM

# The unit tests a mutant of FILE is tried against (no FILE: all of them).
suites_of() {
  case ${1:-} in
    "") echo kelvaris_tests kelvaris_check_tests ;;
    check/*) echo kelvaris_check_tests ;;
    *) echo kelvaris_tests ;;
  esac
}
# build [FILE]: builds the unit tests of FILE's mutants.
build() {
  # shellcheck disable=SC2046
  in_background cmake --build --preset native $(printf -- '--target %s ' $(suites_of "${1:-}")) \
    -j "$jobs" >"$work/build.log" 2>&1
}
# run_tests [FILE]: runs them; sets `failed` to the first failing test, or
# to why the run ended otherwise.
run_tests() {
  local rc=0 suite
  failed=""
  : >"$work/test.log"
  # The program's tests run under both orders of the simulated desktop's
  # message delivery, as ctest runs them.
  for suite in $(suites_of "${1:-}"); do
    for order in wine windows; do
      [[ $suite == kelvaris_tests || $order == wine ]] || continue
      in_background env KELVARIS_SIM_ORDER=$order timeout "$test_timeout" \
        "build/native/tests/$suite" --gtest_brief=1 --gtest_fail_fast >>"$work/test.log" 2>&1
      rc=$?
      ((rc == 0)) || break 2
    done
  done
  ((rc == 0)) && return 0
  failed=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$work/test.log" | head -n 1)
  if ((rc == 124)); then
    failed="timed out after ${test_timeout} s"
  elif [[ -z $failed ]] && ((rc > 128)); then
    failed="a crash (signal $((rc - 128))) in $(sed -n 's/^\[ RUN      \] //p' "$work/test.log" | tail -n 1)"
  elif [[ -z $failed ]]; then
    failed="exit status $rc"
  fi
  return 1
}

start=$SECONDS
cmake --preset native >/dev/null || die "configuring the native preset failed"
build || {
  cat "$work/build.log" >&2
  die "the tree does not build without a mutant"
}
run_tests || {
  tail -n 30 "$work/test.log" >&2
  die "the tests fail without any mutant ($failed)"
}

killed=0
survived=()
unbuilt=()
i=0
for id in "${selected[@]}"; do
  ((++i))
  file=${FILE[$id]}
  mutate "$id" || die "$id: $problem"
  cp -- "$root/$file" "$work/original"
  applied=$file
  printf '%s' "$mutated" >"$root/$file"
  prefix=$(printf '[%d/%d] %s' "$i" "${#selected[@]}" "$id")
  if ! build "$file"; then
    if [[ ${BUILD[$id]} == fails ]]; then
      echo "$prefix: killed (the compiler rejects it, as marked)"
      ((++killed))
    else
      echo "$prefix: DID NOT BUILD"
      grep -m 1 -E 'error:' "$work/build.log" | sed 's/^/    /'
      unbuilt+=("$id")
    fi
  elif [[ ${BUILD[$id]} == fails ]]; then
    echo "$prefix: BUILT, though marked as one the compiler rejects"
    unbuilt+=("$id")
  elif run_tests "$file"; then
    echo "$prefix: SURVIVED: ${BREAKS[$id]}"
    survived+=("$id")
  else
    echo "$prefix: killed by $failed"
    ((++killed))
  fi
  restore
  cmp -s "$work/original" "$root/$file" || die "$file was not restored"
done

# The build tree as the sources are, for whoever tests next.
build || echo "mutants: the final rebuild failed; build again before testing" >&2
elapsed=$((SECONDS - start))
echo "mutants: ${#selected[@]} mutants, $killed killed, ${#survived[@]} survived," \
  "${#unbuilt[@]} did not build as marked; $((elapsed / 60)) min $((elapsed % 60)) s"
for id in "${survived[@]}"; do echo "mutants: survived: $id (${FILE[$id]}): ${BREAKS[$id]}"; done
for id in "${unbuilt[@]}"; do echo "mutants: did not build as marked: $id (${FILE[$id]})"; done
((${#survived[@]} == 0 && ${#unbuilt[@]} == 0))
