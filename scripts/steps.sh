# Sourced by test.sh: `step NAME COMMAND...` runs COMMAND and prints when it
# starts and ends, with its minutes of wall time and the user and system
# minutes of every process it waited for (summed over the cores: on two busy
# cores a step's user minutes may be twice its wall minutes). `steps_summary`
# prints every step's line again, with the whole run's.
steps_tick=$(getconf CLK_TCK)
steps_start=$(date +%s)
steps_lines=()

# The user and system clock ticks of the waited-for children of the shell
# whose process number is given (the caller's $BASHPID, taken before a
# command substitution, which runs in a shell of its own).
steps_children() {
  local s
  s=$(< "/proc/$1/stat")
  s=${s##*) }
  # shellcheck disable=SC2086
  set -- $s
  echo "${14} ${15}"
}

steps_minutes() {  # ticks or seconds, divisor
  awk -v v="$1" -v d="$2" 'BEGIN { printf "%.1f", v / d / 60 }' | tr . ,
}

steps_line() {  # name, start seconds, user ticks, system ticks, outcome
  local now wall
  now=$(date +%s)
  wall=$((now - $2))
  printf '%s: %s–%s, %s min de reloj, %s min de usuario, %s min de sistema%s' \
    "$1" "$(date -d "@$2" +%H:%M:%S)" "$(date -d "@$now" +%H:%M:%S)" "$(steps_minutes "$wall" 1)" \
    "$(steps_minutes "$3" "$steps_tick")" "$(steps_minutes "$4" "$steps_tick")" "$5"
}

step() {
  local name=$1 me=$BASHPID t0 u0 s0 u1 s1 rc=0 line
  shift
  t0=$(date +%s)
  read -r u0 s0 <<< "$(steps_children "$me")"
  echo "== $name: empieza a las $(date -d "@$t0" +%H:%M:%S)"
  "$@" || rc=$?
  read -r u1 s1 <<< "$(steps_children "$me")"
  if [ "$rc" -eq 0 ]; then
    line=$(steps_line "$name" "$t0" $((u1 - u0)) $((s1 - s0)) "")
  else
    line=$(steps_line "$name" "$t0" $((u1 - u0)) $((s1 - s0)) "; falló (código $rc)")
  fi
  steps_lines+=("$line")
  echo "== $line"
  if [ "$rc" -ne 0 ]; then
    steps_summary
    exit "$rc"
  fi
}

steps_summary() {
  local me=$BASHPID u s l
  read -r u s <<< "$(steps_children "$me")"
  echo "== Pasos:"
  for l in "${steps_lines[@]}"; do echo "==   $l"; done
  echo "==   $(steps_line "En total" "$steps_start" "$u" "$s" "")"
}
