#!/usr/bin/env bash
# Installs the Debian packages that the Windows build, its tests and its installer need,
# when they are missing: the mingw-w64 cross compilers, what building Qt and SQLite from
# Debian's sources takes, Wine, NSIS, and the virtual display for the window's screenshot.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    dpkg-dev tcl perl cmake ninja-build
    wine wine64 nsis
    xvfb imagemagick
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
