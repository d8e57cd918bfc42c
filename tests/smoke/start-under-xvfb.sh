#!/usr/bin/env bash
# Starts a program under a virtual X server with a fresh home and checks that it comes up and keeps
# running: a crash or an early exit at start-up fails.
set -u
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config
# The update check at start goes to a loopback port nobody listens on, not to the internet.
export VANTORIA_UPDATE_URL=https://127.0.0.1:1
unset QT_QPA_PLATFORM
xvfb-run -a "$program" > "$home/out.txt" 2>&1 &
runner=$!
# Up: the settings file is written during start-up; then it must keep running for a while.
for _ in $(seq 300); do
  ls "$home"/.config/Korvo/Vantoria/*.ini >/dev/null 2>&1 && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
sleep 2
if ! kill -0 "$runner" 2>/dev/null; then
  echo "$program ended at start-up:"; cat "$home/out.txt"; exit 1
fi
if ! ls "$home"/.config/Korvo/Vantoria/*.ini >/dev/null 2>&1; then
  echo "$program wrote no settings file"; kill "$runner"; exit 1
fi
pkill -TERM -P "$runner" 2>/dev/null
wait "$runner" 2>/dev/null
echo "$program started under Xvfb"
