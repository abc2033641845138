# shellcheck shell=bash disable=SC2154  # $build and $root come from common.sh
# Cross-builds the codecs from Debian's source packages into build/codecs.

codecs=$build/codecs
cross=x86_64-w64-mingw32

# Downloads and unpacks source packages into the current folder. apt works on a private copy of
# the machine's source lists, so this needs no rights and changes nothing outside that folder.
fetch_sources() {
    mkdir -p apt/sources apt/lists/partial apt/cache || return
    local list
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; do
        [[ -r $list ]] || continue
        sed -E -e '/^deb-src\s/d' -e 's/^deb\s/deb-src /' -e 's/^Types:.*/Types: deb-src/' \
            "$list" >"apt/sources/${list##*/}"
    done
    local apt=(apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$PWD/apt/sources"
        -o Dir::State::Lists="$PWD/apt/lists" -o Dir::Cache="$PWD/apt/cache"
        -o APT::Sandbox::User="$(id -un)")
    # A third-party list may have no sources; only a package that cannot be had is an error.
    "${apt[@]}" update || true
    "${apt[@]}" source "$@"
}

build_x264() (
    cd x264-*/ &&
        CC=$cross-gcc-posix ./configure --host=$cross --cross-prefix=$cross- \
            --prefix=/ --enable-static --disable-cli --disable-opencl --disable-interlaced \
            --bit-depth=8 --chroma-format=420 &&
        make -j"$(nproc)" && make install DESTDIR="$PWD/../staged" &&
        install -D -m 644 -t ../staged/licences/x264 COPYING
)

# libswscale is the peer of the scaler benchmark. Thread support stays on although no thread is
# started: without it, libavcodec's one-time set-up is not safe for two sessions at once.
build_ffmpeg() (
    cd ffmpeg-*/ &&
        ./configure --target-os=mingw32 --arch=x86_64 --cross-prefix=$cross- \
            --cc=$cross-gcc-posix --prefix=/ --disable-everything --disable-autodetect \
            --disable-programs --disable-doc --disable-debug --disable-network \
            --disable-avdevice --disable-avfilter --disable-avformat --disable-swresample \
            --enable-w32threads --enable-encoder=aac &&
        make -j"$(nproc)" && make install DESTDIR="$PWD/../staged" &&
        install -D -m 644 -t ../staged/licences/FFmpeg LICENSE.md COPYING.LGPLv2.1
)

# The stamp is a copy of this file, so a changed recipe builds the codecs anew.
build_codecs() {
    cmp --silent "${BASH_SOURCE[0]}" "$codecs/stamp" && return

    # The codecs' makefiles cannot cope with a blank in their path; the checkout's may have one.
    local work
    work=$(mktemp -d)
    rm -rf "$codecs"
    (
        trap 'rm -rf "$work"' EXIT
        cd "$work" || exit
        say "Fetching the sources of x264 and FFmpeg"
        quietly codec-sources fetch_sources x264 ffmpeg
        for codec in x264 ffmpeg; do
            say "Building $codec for Windows (once, about a minute)"
            quietly "$codec" "build_$codec"
        done
        mv staged "$codecs"
    )
    cp "$root/scripts/lib/codecs.sh" "$codecs/stamp"
}
