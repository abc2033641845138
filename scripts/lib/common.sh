# shellcheck shell=bash
# Set-up shared by the commands in scripts/. Every step is skipped once its result is there.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build
cd "$root" || exit

# shellcheck source=scripts/lib/packages.sh
source scripts/lib/packages.sh
# shellcheck source=scripts/lib/codecs.sh
source scripts/lib/codecs.sh
# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh

say() { printf '==> %s\n' "$*" >&2; }

# quietly NAME COMMAND...: keeps the command's output in build/logs and shows it on failure only.
quietly() {
    local log=$build/logs/$1.log
    shift
    "$@" >"$log" 2>&1 && return
    tail -n 40 "$log" >&2
    say "Failed. The whole output is in $log"
    return 1
}

# build_preset PRESET [TARGET...]: builds the given targets, or all of them.
build_preset() {
    local preset=$1
    shift
    say "Building ($preset)"
    quietly "configure-$preset" cmake --preset "$preset"
    cmake --build --preset "$preset" ${1:+--target "$@"}
}

# Brings the machine to where it can build. Commands in one checkout share the build folder and
# the Wine server, so they take turns.
prepare() {
    mkdir -p "$build/logs"
    exec {lock}>"$build/lock"
    if ! flock --nonblock "$lock"; then
        say "Waiting for another command in this checkout"
        flock "$lock"
    fi
    install_packages
    build_codecs
}
