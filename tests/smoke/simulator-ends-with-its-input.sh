#!/usr/bin/env bash
# The device simulator ends by itself, its terminal link removed, once its standard input closes:
# a script or test that started it never leaves it behind.
set -u
simulator=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
link=$dir/monitor

coproc SIM { exec "$simulator" --link "$link" > "$dir/out.txt" 2>&1; }
pid=$SIM_PID
for _ in $(seq 100); do [[ -e "$link" ]] && break; sleep 0.1; done
if [[ ! -e "$link" ]]; then
  echo "the simulator made no link:"; cat "$dir/out.txt"; kill "$pid" 2>/dev/null; exit 1
fi
echo status >&"${SIM[1]}"
exec {SIM[1]}>&-

# Bounded, so that a simulator that keeps running fails the test instead of hanging it.
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the simulator still runs after its input closed"; kill "$pid"; wait "$pid" 2>/dev/null; exit 1
fi
wait "$pid"
code=$?
if ((code != 0)); then
  echo "the simulator ended with $code:"; cat "$dir/out.txt"; exit 1
fi
if [[ -e "$link" || -L "$link" ]]; then
  echo "the simulator left its link behind"; exit 1
fi
grep -q "monitor type" "$dir/out.txt" || { echo "no answer to status:"; cat "$dir/out.txt"; exit 1; }
echo "the simulator ended with its input"
