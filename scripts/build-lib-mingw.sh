#!/bin/sh
# Builds a library for x86_64-w64-mingw32 from Debian's own source package, as a static library
# without optional libraries, into BUILD/deps/NAME (BUILD defaults to build-windows).
# Usage: scripts/build-lib-mingw.sh NAME [BUILD]     NAME: openmpt, sndfile, png or soxr
# The source is fetched with `apt-get source` into BUILD/deps/src-NAME, after a deb-src entry made from
# the machine's own Debian sources entry. A stamp in the install folder makes a second run a no-op.
# Nothing here is committed: the build folder is ignored by git.
set -eu

NAME=${1:?usage: build-lib-mingw.sh openmpt|sndfile|png|soxr [BUILD]}
BUILD=${2:-build-windows}
HOST=x86_64-w64-mingw32
MINGW_ROOT=/usr/$HOST

fail() {
    echo "build-lib-mingw ($NAME): $*" >&2
    exit 1
}

# Per library: Debian's source package, the file the install must hold, and the options of its
# configure script (or of its CMake build, for a source without a configure script).
# libopenmpt: the music is an .it module, so no decoder library. libsndfile: WAV, AIFF, AU, CAF, W64
# and the other built-in formats (no FLAC, Ogg, Opus or MP3). libpng: against MinGW's zlib. libsoxr:
# the resampler alone (no OpenMP, no libsamplerate bindings), its SIMD engines as on Linux.
OPTIONS=""
CMAKE_OPTIONS=""
case "$NAME" in
openmpt)
    PACKAGE=libopenmpt
    PRODUCT=lib/libopenmpt.a
    OPTIONS="--disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc
        --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile
        --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile
        --without-flac --without-sdl2"
    ;;
sndfile)
    PACKAGE=libsndfile
    PRODUCT=lib/libsndfile.a
    CMAKE_OPTIONS="-DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF
        -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
        -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF -DCMAKE_INSTALL_LIBDIR=lib"
    ;;
png)
    PACKAGE=libpng1.6
    PRODUCT=lib/libpng16.a
    OPTIONS="--disable-tools --disable-tests"
    ;;
soxr)
    PACKAGE=libsoxr
    PRODUCT=lib/libsoxr.a
    CMAKE_OPTIONS="-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF
        -DWITH_LSR_BINDINGS=OFF -DCMAKE_INSTALL_LIBDIR=lib"
    ;;
*)
    fail "unknown library (use openmpt, sndfile, png or soxr)"
    ;;
esac

mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
SRC="$BUILD/deps/src-$NAME"
PREFIX="$BUILD/deps/$NAME"
STAMP="$PREFIX/.built"

if [ -f "$STAMP" ] && [ -f "$PREFIX/$PRODUCT" ]; then
    echo "$PACKAGE for MinGW: up to date ($(cat "$STAMP"))"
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

if ! apt-cache showsrc "$PACKAGE" 2>/dev/null | grep -q "^Package: $PACKAGE\$"; then
    if [ ! -f "$SRCLIST_DIR/ombrine-deb-src.sources" ] && [ ! -f "$SRCLIST_DIR/ombrine-deb-src.list" ]; then
        echo "Adding a deb-src entry derived from the Debian sources entry"
        add_deb_src
    fi
    $SUDO apt-get update -qq || fail "apt-get update failed"
    apt-cache showsrc "$PACKAGE" 2>/dev/null | grep -q "^Package: $PACKAGE\$" \
        || fail "the source package $PACKAGE is not known to apt"
fi

# The source tree: apt checks the downloaded files against the signed index, dpkg-source unpacks them
# (with Debian's patches).
tree() {
    find "$SRC" -mindepth 1 -maxdepth 1 -type d -name "$PACKAGE-*" | head -n 1
}
mkdir -p "$SRC"
TREE=$(tree)
if [ -z "$TREE" ] || [ ! -x "$TREE/configure" ]; then
    rm -rf "$SRC"
    mkdir -p "$SRC"
    # The versions apt knows, newest first; a version the archive no longer holds is skipped.
    fetched=0
    for version in $(apt-cache showsrc "$PACKAGE" 2>/dev/null | sed -n 's/^Version: //p' | sort -r -V); do
        echo "Fetching Debian's $PACKAGE source package $version"
        if (cd "$SRC" && apt-get source -qq "$PACKAGE=$version" >"$SRC/apt-source.log" 2>&1); then
            fetched=1
            break
        fi
        rm -rf "$SRC"/*
    done
    [ "$fetched" -eq 1 ] || { cat "$SRC/apt-source.log" >&2 2>/dev/null; fail "apt-get source $PACKAGE failed"; }
    TREE=$(tree)
    [ -n "$TREE" ] || fail "the source package did not unpack"
fi
if [ -z "$CMAKE_OPTIONS" ]; then
    [ -x "$TREE/configure" ] || fail "the unpacked source has no configure script"
else
    [ -f "$TREE/CMakeLists.txt" ] || fail "the unpacked source has no CMakeLists.txt"
fi
VERSION=$(basename "$TREE" | sed "s/^$PACKAGE-//")

# Configure and build out of the source tree. pkg-config must not hand the host's libraries to the
# cross build; -O2 without -g keeps the archives small.
OBJ="$SRC/build"
mkdir -p "$OBJ"
TOOLCHAIN="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64.cmake"
if [ -n "$CMAKE_OPTIONS" ] && [ ! -f "$OBJ/Makefile" ]; then
    echo "Configuring $PACKAGE $VERSION for $HOST (CMake)"
    # shellcheck disable=SC2086
    cmake -S "$TREE" -B "$OBJ" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O2 -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        $CMAKE_OPTIONS >"$OBJ/configure.log" 2>&1 \
        || { tail -n 30 "$OBJ/configure.log" >&2; rm -f "$OBJ/Makefile"; fail "configure failed (see $OBJ/configure.log)"; }
fi
if [ ! -f "$OBJ/Makefile" ]; then
    echo "Configuring $PACKAGE $VERSION for $HOST"
    # shellcheck disable=SC2086
    (cd "$OBJ" && PKG_CONFIG_LIBDIR="$OBJ/no-pkgconfig" PKG_CONFIG_PATH="" \
        "$TREE/configure" --host=$HOST --prefix="$PREFIX" --disable-shared --enable-static $OPTIONS \
        CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib \
        CPPFLAGS="-I$MINGW_ROOT/include" LDFLAGS="-L$MINGW_ROOT/lib" \
        CFLAGS=-O2 CXXFLAGS=-O2 >"$OBJ/configure.log" 2>&1) \
        || { tail -n 30 "$OBJ/configure.log" >&2; rm -f "$OBJ/Makefile"; fail "configure failed (see $OBJ/configure.log)"; }
fi

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "Building $PACKAGE $VERSION for $HOST ($JOBS jobs)"
make -C "$OBJ" -j "$JOBS" >"$OBJ/make.log" 2>&1 \
    || { tail -n 30 "$OBJ/make.log" >&2; fail "make failed (see $OBJ/make.log)"; }
rm -rf "$PREFIX"
make -C "$OBJ" install >"$OBJ/install.log" 2>&1 \
    || { tail -n 30 "$OBJ/install.log" >&2; fail "make install failed (see $OBJ/install.log)"; }
[ -f "$PREFIX/$PRODUCT" ] || fail "the install has no $PRODUCT"
echo "$VERSION" >"$STAMP"
echo "$PACKAGE $VERSION for $HOST installed in $PREFIX"
