#!/usr/bin/env bash
# Installs what is needed, builds the two programs and the device simulator, and starts the
# acquisition program (or, with "review", the review program). Without a monitor attached, the
# device simulator plays one, and a CO2 sensor beside it, on pseudo-terminals. The tests and
# benchmarks are built by scripts/test.sh, not here.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
say() { echo "run.sh: $*"; }

say "checking the Debian packages the build needs (installs the missing ones)"
scripts/install-deps.sh
say "configuring build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
say "building vantoria, vantorecap and vantsim (the first build takes about a minute and a half on 8 cores, later ones seconds)"
cmake --build build -j "$(nproc)" --target vantoria vantorecap vantsim

program=build/app/vantoria
args=()
if [[ "${1:-}" == review ]]; then
  program=build/app/vantorecap
  shift
  # A study named relative to where the script was called, not to the tree it builds in.
  for a in "$@"; do
    if [[ -n $a && $a != /* && $a != \"* ]]; then a=$caller/$a; fi
    args+=("$a")
  done
elif ! compgen -G "/dev/ttyUSB*" >/dev/null && [[ -z "${VANTORIA_SERIAL_PORTS:-}" ]]; then
  link=$(mktemp -u /tmp/vantsim-XXXXXX)
  # The simulator ends when its input closes. The program inherits the only writing end, so the
  # simulator goes when the program does, however it ends.
  exec {feed}> >(exec build/tools/vantsim --link "$link" --co2-link "$link-co2")
  for _ in $(seq 50); do [[ -e "$link" && -e "$link-co2" ]] && break; sleep 0.1; done
  export VANTORIA_SERIAL_PORTS="$link:$link-co2"
  say "no monitor attached: the simulated monitor plays on $link and a CO2 sensor on $link-co2"
fi

say "starting $program"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
