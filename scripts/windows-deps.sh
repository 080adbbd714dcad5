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

"$(dirname "$0")/install-missing.sh" "${packages[@]}"
