#!/bin/sh
# Builds libopenmpt for x86_64-w64-mingw32 from Debian's own source package, as a static library
# without its optional libraries, into BUILD/deps/openmpt (BUILD defaults to build-windows).
# Usage: scripts/build-openmpt-mingw.sh [BUILD]
# The source is fetched with `apt-get source` into BUILD/deps/src, after a deb-src entry made from the
# machine's own Debian sources entry. A stamp in the install folder makes a second run a no-op.
# Nothing here is committed: the build folder is ignored by git.
set -eu

BUILD=${1:-build-windows}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
SRC="$BUILD/deps/src"
PREFIX="$BUILD/deps/openmpt"
STAMP="$PREFIX/.built"
HOST=x86_64-w64-mingw32

fail() {
    echo "build-openmpt-mingw: $*" >&2
    exit 1
}

if [ -f "$STAMP" ] && [ -f "$PREFIX/lib/libopenmpt.a" ]; then
    echo "libopenmpt for MinGW: up to date ($(cat "$STAMP"))"
    exit 0
fi

command -v "$HOST-g++-posix" >/dev/null || fail "$HOST-g++-posix is missing (scripts/deps.sh --windows installs it)"
command -v dpkg-source >/dev/null || fail "dpkg-source is missing (scripts/deps.sh --windows installs dpkg-dev)"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

# A deb-src entry beside the machine's Debian entry, with the same archive, suites and key.
SRCLIST_DIR=/etc/apt/sources.list.d
add_deb_src() {
    if [ -f "$SRCLIST_DIR/debian.sources" ]; then
        sed 's/^Types:.*$/Types: deb-src/' "$SRCLIST_DIR/debian.sources" \
            | $SUDO tee "$SRCLIST_DIR/ombrine-deb-src.sources" >/dev/null
    elif [ -f /etc/apt/sources.list ] && grep -q '^deb[[:space:]]' /etc/apt/sources.list; then
        sed -n 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
            | $SUDO tee "$SRCLIST_DIR/ombrine-deb-src.list" >/dev/null
    else
        fail "no Debian sources entry found to derive a deb-src entry from"
    fi
}

if ! apt-cache showsrc libopenmpt 2>/dev/null | grep -q '^Package: libopenmpt'; then
    if [ ! -f "$SRCLIST_DIR/ombrine-deb-src.sources" ] && [ ! -f "$SRCLIST_DIR/ombrine-deb-src.list" ]; then
        echo "Adding a deb-src entry derived from the Debian sources entry"
        add_deb_src
    fi
    $SUDO apt-get update -qq || fail "apt-get update failed"
    apt-cache showsrc libopenmpt 2>/dev/null | grep -q '^Package: libopenmpt' \
        || fail "the source package libopenmpt is not known to apt"
fi

# The source tree: apt checks the downloaded files against the signed index, dpkg-source unpacks them.
mkdir -p "$SRC"
TREE=$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name 'libopenmpt-*' | head -n 1)
if [ -z "$TREE" ] || [ ! -x "$TREE/configure" ]; then
    rm -rf "$SRC"
    mkdir -p "$SRC"
    echo "Fetching Debian's libopenmpt source package"
    (cd "$SRC" && apt-get source -qq libopenmpt >"$SRC/apt-source.log" 2>&1) \
        || { cat "$SRC/apt-source.log" >&2; fail "apt-get source libopenmpt failed"; }
    TREE=$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name 'libopenmpt-*' | head -n 1)
    [ -n "$TREE" ] && [ -x "$TREE/configure" ] || fail "the unpacked source has no configure script"
fi
VERSION=$(basename "$TREE" | sed 's/^libopenmpt-//')

# Configure and build out of the source tree. No optional library is wanted (the music is an .it
# module), and pkg-config must not hand the host's libraries to the cross build.
OBJ="$SRC/build"
mkdir -p "$OBJ"
if [ ! -f "$OBJ/Makefile" ]; then
    echo "Configuring libopenmpt $VERSION for $HOST"
    (cd "$OBJ" && PKG_CONFIG_LIBDIR="$OBJ/no-pkgconfig" PKG_CONFIG_PATH="" \
        "$TREE/configure" --host=$HOST --prefix="$PREFIX" \
        --disable-shared --enable-static \
        --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
        --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
        --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
        --without-flac --without-sdl2 \
        CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib \
        CFLAGS=-O2 CXXFLAGS=-O2 >"$OBJ/configure.log" 2>&1) \
        || { tail -n 30 "$OBJ/configure.log" >&2; rm -f "$OBJ/Makefile"; fail "configure failed (see $OBJ/configure.log)"; }
fi

JOBS=$(nproc 2>/dev/null || echo 2)
echo "Building libopenmpt $VERSION for $HOST ($JOBS jobs)"
make -C "$OBJ" -j "$JOBS" >"$OBJ/make.log" 2>&1 \
    || { tail -n 30 "$OBJ/make.log" >&2; fail "make failed (see $OBJ/make.log)"; }
rm -rf "$PREFIX"
make -C "$OBJ" install >"$OBJ/install.log" 2>&1 \
    || { tail -n 30 "$OBJ/install.log" >&2; fail "make install failed (see $OBJ/install.log)"; }
[ -f "$PREFIX/lib/libopenmpt.a" ] && [ -f "$PREFIX/include/libopenmpt/libopenmpt.h" ] \
    || fail "the install has no libopenmpt.a or libopenmpt.h"
echo "$VERSION" >"$STAMP"
echo "libopenmpt $VERSION for $HOST installed in $PREFIX"
