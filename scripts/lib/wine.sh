# shellcheck shell=bash disable=SC2154  # $build comes from common.sh
# The project's own Wine prefix, and the server that runs in it.

export WINEPREFIX=$build/wine
export WINEDEBUG=${WINEDEBUG:--all}
# A crash must not wait for the debugger, a stand-in DLL beside a program wins over Wine's
# own, and a new prefix asks for no add-ons and makes no menu entries.
export WINEDLLOVERRIDES='winedbg.exe=d;wtsapi32,dbghelp=n,b;mscoree,mshtml=d;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY

stop_wine() {
    wineserver --kill 2>/dev/null || true
    wineserver --wait
}

# Keeps a server running until the script ends, which makes starting a program cheap.
start_wine() {
    trap stop_wine EXIT
    mkdir -p "$WINEPREFIX"
    stop_wine
    # Wine's services must not inherit the checkout's lock: they would outlive a crashed server.
    wineserver --persistent {lock}>&-
    [[ -e $WINEPREFIX/system.reg ]] || say "Making the Wine prefix (once, a few seconds)"
    quietly wineboot wine wineboot {lock}>&-
}
