# Sourced by the Windows scripts: how the Windows programs of the cross build run under Wine
# on this machine. Needs $cache (the toolchain's cache folder).
triple=x86_64-w64-mingw32
wine64=/usr/lib/wine/wine64
[[ -x "$wine64" ]] || wine64="$(command -v wine64 || command -v wine || true)"

# A Linux path as Wine's Windows programs see it (drive Z: is the root).
windows_path() { local p; p="$(realpath -m "$1")"; printf 'Z:%s' "${p//\//\\}"; }

export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialog when a prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The DLLs of Qt and of the compiler's runtime, found without copying them beside each program.
_gccdir="$(dirname "$($triple-g++-posix -print-libgcc-file-name)")"
export WINEPATH="$(windows_path "$cache/qt/bin");$(windows_path "$_gccdir");$(windows_path "/usr/$triple/lib")"
export QT_PLUGIN_PATH="$(windows_path "$cache/qt/plugins")"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# Uses (and makes, the first time) the Wine prefix in folder $1.
windows_wine_prefix() {
    export WINEPREFIX="$1"
    if [[ ! -e "$WINEPREFIX/system.reg" ]]; then
        mkdir -p "$WINEPREFIX"
        "$wine64" wineboot --init >/dev/null 2>&1
        "$(dirname "$wine64")/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true
    fi
    # Wine hands no variable named QT_* to Windows programs: the platform the tests draw on
    # is set in the prefix's own environment instead (none: Qt's own choice, the screen).
    if [[ -n "${QT_QPA_PLATFORM:-}" ]]; then
        "$wine64" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d "$QT_QPA_PLATFORM" /f >/dev/null 2>&1 || true
    else
        "$wine64" reg delete 'HKCU\Environment' /v QT_QPA_PLATFORM /f >/dev/null 2>&1 || true
    fi
}
