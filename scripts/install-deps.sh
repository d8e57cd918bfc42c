#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# libssl-dev: Qt's TLS backend loads libssl.so for the update check; ca-certificates: the authorities
# that check verifies the maker's site against. fonts-wine: a Tahoma-metric font, loaded by the programs
# from its installed path; fonts-liberation2 has Arial's metrics: the windows are laid out for both.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools libgl-dev
  libcminpack-dev libftdi1-dev
  libssl-dev ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-liberation2 fonts-wine
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
