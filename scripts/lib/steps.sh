# A script names each step before it takes it; when a failure ends the script (set -e), its last
# line says which step failed, whatever the step itself printed or left unsaid.
# Sourced by scripts/run and scripts/test.

# Starts the report for the script named $1 (as the user typed it).
quorin_steps() {
  QUORIN_SCRIPT=$1
  QUORIN_STEP=""
  trap 'quorin_report_failed_step $?' EXIT
}

# The step about to be taken, as the report names it ("building the program").
quorin_step() {
  QUORIN_STEP=$1
}

quorin_report_failed_step() {
  [ "$1" -eq 0 ] || [ -z "$QUORIN_STEP" ] || echo "$QUORIN_SCRIPT stopped: $QUORIN_STEP failed (exit status $1)." >&2
}
