# The step runner of .ci/run and scripts/run-web-tests.sh, sourced by both:
#
#   step NAME COMMAND...   runs COMMAND in a subshell with -e and records
#                          whether it passed, its wall time and the CPU time
#                          (user + system) of everything it ran
#   steps_summary          one line per step so far, then the totals
#   steps_passed           true when no step has failed
#
# With steps_stop_at_failure=1 the first failed step prints the summary and
# exits 1; otherwise every step runs. steps_title prefixes each heading.
steps_title=${steps_title:-}
steps_stop_at_failure=${steps_stop_at_failure:-0}
steps_results=()
steps_failed=()
steps_wall_total=0
steps_cpu_total=0

# CPU seconds of the finished, waited-for descendants of this shell: the
# kernel's cutime + cstime (fields 16 and 17 of /proc/PID/stat, counted
# from after the command name, which may hold spaces).
steps_tick=$(getconf CLK_TCK)
steps_children_cpu() {
  local stat
  stat=$(</proc/$$/stat)
  stat=${stat##*) }
  read -r -a stat <<<"$stat"
  echo $(((stat[13] + stat[14]) / steps_tick))
}

step() {
  local name=$1; shift
  printf '\n==== %s%s\n' "$steps_title" "$name"
  local started=$SECONDS cpu_before status=passed
  cpu_before=$(steps_children_cpu)
  (set -e; "$@") || status=FAILED
  local wall=$((SECONDS - started)) cpu=$(($(steps_children_cpu) - cpu_before))
  steps_wall_total=$((steps_wall_total + wall))
  steps_cpu_total=$((steps_cpu_total + cpu))
  steps_results+=("$(printf '%-6s %6d s wall %7d s CPU  %s' "$status" "$wall" "$cpu" "$name")")
  if [[ $status == FAILED ]]; then
    echo "==== FAILED: $steps_title$name" >&2
    steps_failed+=("$name")
    if ((steps_stop_at_failure)); then
      steps_summary
      exit 1
    fi
  fi
}

steps_summary() {
  printf '\n==== %ssummary\n' "$steps_title"
  printf '  %s\n' "${steps_results[@]}"
  printf '  %-6s %6d s wall %7d s CPU\n' total "$steps_wall_total" "$steps_cpu_total"
  if ((${#steps_failed[@]})); then
    printf '%d of %d steps failed: %s\n' "${#steps_failed[@]}" "${#steps_results[@]}" "${steps_failed[*]}"
  else
    printf 'all %d steps passed\n' "${#steps_results[@]}"
  fi
}

steps_passed() { ((${#steps_failed[@]} == 0)); }
