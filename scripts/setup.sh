#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PKGS=(
  build-essential cmake pkg-config
  libtinyxml-dev libtinyxml2-dev libfaac-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libspandsp-dev python3
  libxml2-dev faad
  clang libclang-rt-14-dev
  iproute2 alsa-utils
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

$SUDO apt-get update -qq
# libfaac lives in Debian's non-free component: add it only when the package is not reachable.
if ! apt-cache policy libfaac-dev 2>/dev/null | grep -q 'Candidate: [0-9]'; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    $SUDO sed -i -E '/^Components:/{/non-free( |$)/! s/$/ non-free/}' /etc/apt/sources.list.d/debian.sources
  else
    echo "deb http://deb.debian.org/debian bookworm main non-free" | $SUDO tee /etc/apt/sources.list.d/qxnetsdk-non-free.list >/dev/null
  fi
  $SUDO apt-get update -qq
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
