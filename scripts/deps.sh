#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    libsqlite3-dev pxlib-dev
    clang libclang-rt-14-dev
    xvfb xauth
    libxml2-utils
    fonts-dejavu-core
)

"$(dirname "$0")/install-missing.sh" "${packages[@]}"
