#!/usr/bin/env bash
# Installs the Debian packages this project builds, runs and tests with, when any are missing.
# Usage: scripts/deps.sh [run|test]
set -euo pipefail

what=${1:-test}
packages=(build-essential cmake pkg-config libwxgtk3.2-dev libwxgtk-webview3.2-dev libgmime-3.0-dev zlib1g-dev)
if [ "$what" = test ]; then
  packages+=(googletest libgtest-dev xvfb xauth pst-utils pff-tools libemail-outlook-message-perl libemail-address-perl
             python3 python3-olefile unrtf imagemagick clang chromium llvm g++-mingw-w64-x86-64-posix)
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
updated=0

# Installs those of the named packages that are missing.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ $updated -eq 0 ]; then
    $sudo apt-get update -qq
    updated=1
  fi
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"
if [ "$what" = test ]; then
  # The sanitizer and libFuzzer runtime of the clang that is installed.
  clang_major=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-${clang_major}-dev"
fi
