#!/usr/bin/env bash
# Installs what is needed, builds, and starts the acquisition program (or, with "review", the review
# program). Without a monitor attached, the device simulator plays one, and a CO2 sensor beside it,
# on pseudo-terminals.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

program=build/app/vantoria
args=()
if [[ "${1:-}" == review ]]; then
  program=build/app/vantorecap
  shift
  args=("$@")
elif ! compgen -G "/dev/ttyUSB*" >/dev/null && [[ -z "${VANTORIA_SERIAL_PORTS:-}" ]]; then
  link=$(mktemp -u /tmp/vantsim-XXXXXX)
  build/tools/vantsim --link "$link" --co2-link "$link-co2" &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [[ -e "$link" && -e "$link-co2" ]] && break; sleep 0.1; done
  export VANTORIA_SERIAL_PORTS="$link:$link-co2"
  echo "No monitor attached: playing the simulated monitor on $link and a CO2 sensor on $link-co2"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a "$program" "${args[@]}"
fi
"$program" "${args[@]}"
