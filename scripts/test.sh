#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs the
# whole test suite. Exits non-zero on any failure. At the end, failed or not,
# it prints how long each phase took, which tests the kernel or a time limit
# ended and which of them were tried again, and leaves nothing in the
# temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."

# --- One run at a time on this machine ---------------------------------------
# A run sizes its phases to every core and all the memory it finds, so two
# runs side by side would each count the whole machine as their own and both
# fail. A run holds a lock of the machine's for as long as it lasts, and a
# second run waits for it. The lock lies in the system's temporary folder, as
# the X servers' sockets do, never in the run's own (TMPDIR may differ from
# run to run). It is held by this outer shell alone, not by anything the run
# starts, so the kernel drops it as soon as the run ends, however it ends.
if [ "${SKF_TEST_RUN_HELD:-}" != 1 ]; then
  lock_file=/tmp/skf-test-run.lock
  { : >> "$lock_file" && chmod 0666 "$lock_file"; } 2>/dev/null || true
  exec 9< "$lock_file"
  if ! flock -n 9; then
    holder="$(cat "$lock_file" 2>/dev/null || true)"
    echo "Another run of the suite holds this machine (${holder:-its pid unknown})."
    echo "Waiting for it to end: each run takes every core and all the memory, so two at once would share them and both fail."
    waited_from=$SECONDS
    flock 9
    echo "The machine is free again: starting now, after waiting $((SECONDS - waited_from)) s."
  fi
  { printf 'pid %s in %s, since %s\n' "$$" "$PWD" "$(date '+%F %T')" > "$lock_file"; } 2>/dev/null || true
  # The run proper, without the lock's descriptor, with Ctrl-C restored
  # (a background command ignores it otherwise). A signal sent to this shell
  # reaches the run, whose own trap ends it.
  SKF_TEST_RUN_HELD=1 env --default-signal=INT,QUIT bash scripts/test.sh "$@" 9<&- &
  run_pid=$!
  for signal in INT TERM HUP; do
    trap "kill -$signal $run_pid 2>/dev/null || true" "$signal"
  done
  while :; do
    run_status=0
    wait "$run_pid" || run_status=$?
    # `wait` returns early when a signal came in; the run is then still going.
    [ "$run_status" -ne 127 ] && kill -0 "$run_pid" 2>/dev/null || break
  done
  exit "$run_status"
fi

cores="$(nproc)"

# Phase timing: each phase's name, its wall time and how it ended, one line
# each in a file (so phases run in the background are counted too), printed
# from the exit trap so a failed run still says where its time went.
phase_file="$(mktemp)"
run_started=$SECONDS
record_phase() {  # name, seconds, status
  local end="ok"
  [ "$3" -eq 0 ] || end="failed ($3)"
  printf '  %-34s %5d s  %s\n' "$1" "$2" "$end" >> "$phase_file"
}
phase() {
  local name="$1" start=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  record_phase "$name" $((SECONDS - start)) "$status"
  return "$status"
}
print_phases() {
  [ -s "$phase_file" ] || return 0
  echo
  echo "Phase times (wall clock, $cores cores):"
  cat "$phase_file"
  printf '  %-34s %5d s\n' "total" $((SECONDS - run_started))
}

# --- How many at once ------------------------------------------------------
# Each phase runs as many processes at once as the cores allow (for tests,
# those other work leaves them) and the memory available when it starts can
# hold, at the peak resident size one of its processes reached under the
# sanitizers over whole phases of this suite (shared library pages counted in
# each, so the sum is an upper bound). What runs beside a phase counts against the same memory,
# and a margin is left for everything else on the machine.
compile_mb=800  # a compiler or linker of the sanitizer build: linking a test program, 785 MB
unit_mb=450     # a unit test: the leaderboard's concurrent exports, 437 MB
gpu_mb=650      # a test on the CPU Vulkan driver: 613 MB, quiet or beside a load average of 46
window_mb=500   # a job of the window tests' line: a whole-program run takes 4 (1.4 GB with its
                # server and test) and a window on the CPU driver 1 (as a test above)
fuzz_mb=600     # a fuzz target: the texture pack's folder, 575 MB

mem_available_mb() { awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo; }
mem_total_mb() { awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo; }
gb() { awk -v mb="$1" 'BEGIN { printf "%.1f", mb / 1024 }'; }
margin_mb=$(( $(mem_total_mb) / 20 ))
[ "$margin_mb" -ge 512 ] || margin_mb=512
# Memory the window tests' line may take while it runs beside the other
# phases, and what was available before it started.
window_kept_mb=0
before_window_mb=0

# Cores other work keeps busy: threads running or ready to run that are not
# this run's, counted each second by the machine sampler below and averaged
# over its last five counts, in tenths of a core. This run's own threads are
# left out as they are counted, so its earlier phases never hold back a
# later one, as a load average would for a minute.
other_busy_tenths() {
  local tenths="" _
  for _ in $(seq 50); do
    tenths="$(cat "$work/other.busy" 2>/dev/null || true)"
    [ -z "$tenths" ] || break
    sleep 0.1
  done
  echo "${tenths:-0}"
}
tenths() { printf '%d.%d' $(($1 / 10)) $(($1 % 10)); }
# usable_cores: sets free_cores to the cores other work leaves the tests, and
# busy_note to what other work takes. A test started where every core is busy
# shares one, and its time limit does not grow: the tests start only as many
# at once as other work leaves cores free, but never fewer than half of the
# cores, so that a run still moves on where other work keeps all of them busy.
usable_cores() {
  local busy
  busy=$(other_busy_tenths)
  free_cores=$(( cores - (busy + 5) / 10 ))
  [ "$free_cores" -ge $(( (cores + 1) / 2 )) ] || free_cores=$(( (cores + 1) / 2 ))
  busy_note=""
  [ "$free_cores" -ge "$cores" ] || busy_note=", $(tenths "$busy") of them busy with other work"
}
# all_cores: a build has no time limits and takes every core, as other work
# does: fewer would only make it longer.
all_cores() {
  free_cores=$cores
  busy_note=""
}

# size_phase <name> <MB each> <all_cores|usable_cores>: sets at_once and says
# what it chose and why.
size_phase() {
  local name="$1" each="$2" cores_for="$3" available budget kept_note=""
  available=$(mem_available_mb)
  budget=$available
  if [ "$window_kept_mb" -gt 0 ] && kill -0 "$WINDOW_PID" 2>/dev/null; then
    # What the window line has not yet taken of its share is still counted
    # as taken: it can take it at any moment.
    [ $((before_window_mb - window_kept_mb)) -ge "$budget" ] || budget=$((before_window_mb - window_kept_mb))
    kept_note=", $(gb "$window_kept_mb") GB kept for the window tests"
  fi
  "$cores_for"
  fit "$(( budget - margin_mb ))" "$each" 1
  echo "$name: $at_once at once$fewer_note ($cores cores$busy_note, $(gb "$available") GB available$kept_note, $(gb "$each") GB each)"
}
# fit <MB> <MB each> <fewest>: sets at_once to how many fit, within the cores
# usable_cores left; fewer_note says when the cores other work takes were
# what held it back.
fit() {
  at_once=$(( $1 / $2 ))
  fewer_note=""
  if [ "$at_once" -gt "$free_cores" ]; then
    at_once=$free_cores
    [ "$free_cores" -ge "$cores" ] || fewer_note=", fewer than the cores for other work"
  fi
  [ "$at_once" -ge "$3" ] || at_once=$3
}

# --- Work folder, temporary files and the end of the run ---------------------
# Every test makes its scratch folders under the temporary folder, which for
# the run is a folder of its own work folder: a test the kernel or a time
# limit ends cannot remove its own, and the exit trap removes them all.
work="$(mktemp -d)"
# Open to other users as the system's temporary folder is: tests that give up
# root's rights still reach their scratch folders in it.
chmod 0755 "$work"
mkdir -p "$work/tmp"
chmod 1777 "$work/tmp"
oom_kills() { awk '/^oom_kill / { print $2; found = 1 } END { if (!found) print 0 }' /proc/vmstat; }
oom_kills_at_start=$(oom_kills)
# The second of the run from which the memory the sampler sees counts for the
# summary: once the tests start.
tests_from=$((1 << 30))
WINDOW_PID=""
# Every process the run started that still runs, into `started_pids`. Read
# from /proc without starting a process, so none of its own is among them.
descendants_of() {
  local root="$1" f line pid rest p
  local -A children=()
  for f in /proc/[0-9]*/stat; do
    { read -r line < "$f"; } 2>/dev/null || continue
    pid=${line%% *}
    rest=${line##*) }
    set -- $rest
    children[$2]+=" $pid"
  done
  started_pids=()
  local queue=("$root")
  while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    for pid in ${children[$p]:-}; do
      started_pids+=("$pid")
      queue+=("$pid")
    done
  done
}
stop_everything_started() {
  descendants_of $$
  [ ${#started_pids[@]} -gt 0 ] || return 0
  kill -TERM "${started_pids[@]}" 2>/dev/null || true
  sleep 1
  descendants_of $$
  [ ${#started_pids[@]} -eq 0 ] || kill -KILL "${started_pids[@]}" 2>/dev/null || true
}
cleanup() {
  local status=$?
  # A second Ctrl-C or a signal passed on by the outer shell must not cut
  # the clean-up short.
  trap '' INT TERM HUP
  trap - EXIT
  # Whatever still runs (the window tests' line on an early exit, the
  # sampler) goes before its folders do.
  stop_everything_started
  print_ended_tests
  rm -rf "$work"
  print_phases
  rm -f "$phase_file"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# --- The machine sampler -----------------------------------------------------
# Each second: the memory available, as a line "<second of the run> <MB>" of
# memory.log, and the cores other work keeps busy (other.busy, above).
other_runnable_threads() {
  # A thread's state follows the last ") " of its stat line, its process's
  # parent two fields on; a thread is this run's when its process descends
  # from the run's shell.
  awk -v root="$$" '
    function ours(pid,   depth) {
      for (depth = 0; pid > 1 && depth < 100; depth++) {
        if (pid == root) return 1
        pid = parent[pid]
      }
      return 0
    }
    BEGIN {
      for (i = 1; i < ARGC; i++) {
        file = ARGV[i]
        if ((getline line < file) > 0) {
          split(file, path, "/")
          sub(/.*\) /, "", line)
          split(line, field, " ")
          parent[path[3]] = field[2]
          if (field[1] == "R") running[path[3]]++
        }
        close(file)
      }
      for (pid in running) if (!ours(pid)) other += running[pid]
      print other + 0
      exit
    }' /proc/[0-9]*/task/[0-9]*/stat 2>/dev/null || echo 0
}
sample_machine() {
  local counts=() sum count
  while :; do
    echo "$((SECONDS - run_started)) $(mem_available_mb)" >> "$work/memory.log"
    counts+=("$(other_runnable_threads)")
    [ ${#counts[@]} -le 5 ] || counts=("${counts[@]:1}")
    sum=0
    for count in "${counts[@]}"; do sum=$((sum + count)); done
    echo $(( sum * 10 / ${#counts[@]} )) > "$work/other.busy.new"
    mv -f "$work/other.busy.new" "$work/other.busy"
    sleep 1
  done
}
sample_machine &

# --- Tests the kernel or a time limit ended --------------------------------
# memory_short <from second> <kill count then>: whether memory ran short
# since then, by the lowest memory available the sampler saw (lowest_since)
# or by the kernel's count of processes it ended for want of memory.
memory_short() {
  lowest_since=$(awk -v from="$1" '$1 >= from && (low == "" || $2 < low) { low = $2 } END { print low }' \
    "$work/memory.log" 2>/dev/null || true)
  [ "$(oom_kills)" -gt "$2" ] || { [ -n "$lowest_since" ] && [ "$lowest_since" -lt "$margin_mb" ]; }
}
# run_ctest <log> <ctest args...>: CTest's output goes to the terminal and to
# the log; the tests it names as killed or out of time are noted. A test the
# kernel killed while memory ran short gets one more try, on its own, once
# the rest are done; a test that failed its own checks or ran out of time
# gets none. The tests pass only if every failure was such a kill and its
# second try passed.
run_ctest() {
  local log="$1" status=0 from=$((SECONDS - run_started)) kills_then
  kills_then=$(oom_kills)
  shift
  ctest "$@" 2>&1 | tee "$log" || status=$?
  note_ended_tests "$log"
  [ "$status" -ne 0 ] || return 0
  memory_short "$from" "$kills_then" || return "$status"
  local failed=() entry name how again all_passed=1 outcome
  mapfile -t failed < <(failed_tests "$log")
  [ ${#failed[@]} -gt 0 ] || return "$status"
  for entry in "${failed[@]}"; do
    name=${entry%%$'\t'*}
    how=${entry#*$'\t'}
    if [ "$how" != "Subprocess killed" ]; then
      all_passed=0
      continue
    fi
    echo "== $name: once more on its own, as the kernel killed it while memory ran short" | tee -a "$log"
    again=0
    ctest --preset asan -R "^$(printf '%s' "$name" | sed 's/[][\\.*+?()|^$]/\\&/g')\$" > "$log.again" 2>&1 || again=$?
    tee -a "$log" < "$log.again"
    case "$again:$(failed_tests "$log.again" | cut -f2)" in
      0:*) outcome="passed" ;;
      *:"Subprocess killed") outcome="killed again" ;;
      *:Timeout) outcome="out of time" ;;
      *) outcome="failed" ;;
    esac
    rm -f "$log.again"
    printf '%s\t%s\n' "$name" "$outcome" >> "$work/tried_again.txt"
    [ "$again" -eq 0 ] || all_passed=0
  done
  [ "$all_passed" -eq 0 ] || return 0
  return "$status"
}
# failed_tests <log>: each test CTest's log lists as failed, as "<name>\t<how
# it ended>" ("Failed", "Subprocess killed", "Timeout", ...).
failed_tests() {
  sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\) (\([^()]*\))$/\1\t\2/p' "$1"
}
note_ended_tests() {
  failed_tests "$1" | grep -E $'\t(Subprocess killed|Timeout)$' >> "$work/ended.txt" || true
}
print_ended_tests() {
  local kills short=0 name how
  kills=$(( $(oom_kills) - oom_kills_at_start ))
  if memory_short "$tests_from" "$oom_kills_at_start"; then short=1; fi
  if [ -s "$work/ended.txt" ]; then
    echo
    echo "Tests ended by the kernel or a time limit:"
    while IFS=$'\t' read -r name how; do
      if [ "$short" -eq 1 ]; then
        case "$how" in
          "Subprocess killed") how="killed (out of memory?)" ;;
          *) how="out of time while memory was short (out of memory?)" ;;
        esac
      elif [ "$how" = "Subprocess killed" ]; then
        how="killed"
      else
        how="out of time"
      fi
      printf '  %s: %s\n' "$name" "$how"
    done < "$work/ended.txt"
  fi
  if [ -s "$work/tried_again.txt" ]; then
    echo
    echo "Tried once more on its own, as the kernel killed it while memory ran short:"
    while IFS=$'\t' read -r name how; do
      printf '  %s: killed, then %s\n' "$name" "$how"
    done < "$work/tried_again.txt"
  fi
  # A program a test started can be the one the kernel ended, which fails
  # the test in its own words: the shortage is reported either way.
  if [ "$short" -eq 1 ]; then
    echo
    echo "Memory ran short: the lowest available while the tests ran was ${lowest_since:-?} MB, and the kernel ended $kills processes on this machine for want of it during the run."
  fi
}

phase "setup" bash scripts/setup.sh
# Every window test starts an X server of its own (scripts/with_xvfb.sh);
# without Xvfb they would only skip, so a missing Xvfb fails the run before
# the build.
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is missing (package xvfb): the window tests cannot run" >&2
  exit 1
fi
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.ccache}"
# Leaks fail the test that leaked; every test reads the known outside leaks
# from tests/lsan.supp.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Compilers' and tests' temporary files, which a killed process leaves.
export TMPDIR="$work/tmp"

phase "configure (asan)" cmake --preset asan
size_phase "build (asan)" "$compile_mb" all_cores
phase "build (asan)" cmake --build --preset asan -j "$at_once"

# The test programs' lists are read (and written, after a build) when CTest
# starts; reading them once first keeps the two CTest runs below from
# writing the same files at once.
phase "tests: listing" ctest --preset asan -N > /dev/null

tests_from=$((SECONDS - run_started))

# The window tests, each on an X server of its own, run as one line beside
# the rest of the suite; the whole-program runs among them take the longest
# and start first. Their output is shown once they are done. The line takes
# at most half of what is available, so the phases beside it keep room.
# A whole-program run takes 4 jobs, so the line has at least that many.
before_window_mb=$(mem_available_mb)
usable_cores
fit "$(( (before_window_mb - margin_mb) / 2 ))" "$window_mb" 4
window_jobs=$at_once
echo "window: $window_jobs at once$fewer_note ($cores cores$busy_note, $(gb "$before_window_mb") GB available, at most half of it for them, $(gb "$window_mb") GB each)"
window_kept_mb=$(( window_jobs * window_mb ))
echo "== tests: window (beside the rest; output follows it)"
window_started=$SECONDS
run_ctest "$work/window.log" --preset asan -L window -j "$window_jobs" > /dev/null 2>&1 &
WINDOW_PID=$!

tests_status=0
size_phase "unit" "$unit_mb" usable_cores
phase "tests: unit" run_ctest "$work/unit.log" --preset asan -LE 'gpu|window' -j "$at_once" || tests_status=1
size_phase "gpu" "$gpu_mb" usable_cores
phase "tests: gpu" run_ctest "$work/gpu.log" --preset asan -L gpu -LE window -j "$at_once" || tests_status=1

# Fuzz targets: build with clang while the window tests go on, and run each
# briefly on a copy of its seed corpus, several at once (SKF_FUZZ_SECONDS=0
# skips this step).
fuzz_seconds="${SKF_FUZZ_SECONDS:-10}"
fuzz_one() {
  local target="$1" name
  name="$(basename "$target")"
  mkdir -p "$work/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
  if "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work/$name" > "$work/$name.log" 2>&1; then
    echo "[fuzz] $name ran ${fuzz_seconds}s"
  else
    tail -40 "$work/$name.log"
    echo "[fuzz] $name found a failure"
    return 1
  fi
}
# A subshell of its own, so `wait -n` waits only for the fuzz runs and never
# for the window tests' line.
run_fuzz() (
  local target failed=0 running=0
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    if [ "$running" -ge "$fuzz_jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return "$failed"
)
fuzz_status=0
if [ "$fuzz_seconds" -gt 0 ]; then
  configure_fuzz() { cmake --preset fuzz >/dev/null; }
  build_fuzz() {
    size_phase "build (fuzz)" "$compile_mb" all_cores
    cmake --build --preset fuzz -j "$at_once"
  }
  fuzz_sized() {
    size_phase "fuzz" "$fuzz_mb" usable_cores
    fuzz_jobs=$at_once
    run_fuzz
  }
  { phase "configure (fuzz)" configure_fuzz &&
    phase "build (fuzz)" build_fuzz &&
    phase "fuzz" fuzz_sized; } || fuzz_status=1
fi

window_status=0
wait "$WINDOW_PID" || window_status=$?
WINDOW_PID=""
cat "$work/window.log"
record_phase "tests: window (beside the above)" $((SECONDS - window_started)) "$window_status"
if [ "$tests_status" -ne 0 ] || [ "$window_status" -ne 0 ] || [ "$fuzz_status" -ne 0 ]; then exit 1; fi
