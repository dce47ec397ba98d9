#!/usr/bin/env bash
# Installs the Debian 12 packages Quillet needs to build, test and run. Safe to run again:
# only what is missing is installed.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libpcre2-dev zlib1g-dev qt6-base-dev
          libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev xvfb xauth
          parallel time help2man dpkg-dev file)
if [[ "${QUILLET_WITH_CLANG:-0}" == 1 ]]; then
    packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
