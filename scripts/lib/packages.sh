# shellcheck shell=bash
# The Debian 12 packages that building, testing and measuring need.

packages=(
    ca-certificates clang clang-format clang-tidy cmake curl dpkg-dev ffmpeg g++
    g++-mingw-w64-x86-64-posix googletest libclang-rt-14-dev lld llvm make nasm ninja-build
    shellcheck wine wine64 xz-utils
)

install_packages() {
    local package missing=() as_root=()
    for package in "${packages[@]}"; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    say "Installing packages (a few minutes): ${missing[*]}"
    ((EUID == 0)) || as_root=(sudo)
    quietly apt-update "${as_root[@]}" apt-get update
    quietly apt-install "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install --yes --no-install-recommends "${missing[@]}"
}
