#!/usr/bin/env bash
# Installs the Debian packages this project builds, runs and tests with, when any are missing.
# Usage: scripts/deps.sh [run|test]
set -euo pipefail

what=${1:-test}
packages=(build-essential cmake pkg-config libwxgtk3.2-dev libwxgtk-webview3.2-dev libgmime-3.0-dev zlib1g-dev)
if [ "$what" = test ]; then
  packages+=(googletest libgtest-dev xvfb xauth pst-utils pff-tools libemail-outlook-message-perl libemail-address-perl
             python3 python3-olefile unrtf imagemagick clang libclang-rt-14-dev chromium llvm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
