#!/bin/sh
# Installs the Debian packages the project needs to build, test, package and run; does nothing when
# all are present (dpkg-dev, file, groff, man-db, desktop-file-utils, appstream and strace serve the
# package and its tests; lintian is used where it is installed). Used by `make run`, `make test`,
# `make install` and `make package`. `--windows` adds the MinGW-w64 cross tools, Wine and
# what unpacking a Debian source package needs (used by `make windows`); `--list` prints the list.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
zlib1g-dev
libsdl2-dev
libsdl2-ttf-dev
libopenmpt-dev
libsndfile1-dev
libsoxr-dev
libpng-dev
libfreetype-dev
libfontconfig-dev
fontconfig
libjpeg62-turbo-dev
libjpeg-turbo-progs
imagemagick
libimage-exiftool-perl
libgif-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
libosmesa6-dev
libfftw3-dev
nlohmann-json3-dev
fonts-urw-base35
fonts-dejavu-core
fonts-dejavu-extra
xvfb
xauth
clang
libclang-rt-14-dev
dpkg-dev
file
groff-base
man-db
desktop-file-utils
appstream
strace
"

# The Windows build: cross compilers, zlib for MinGW, GoogleTest's sources, Wine to run the tests,
# and dpkg-dev for `apt-get source` (libopenmpt for MinGW is built from Debian's source package).
# Wine's own fonts give the dialogs their "MS Sans Serif"; xdotool types the keys of the dialog tests.
WINDOWS_PACKAGES="
g++-mingw-w64-x86-64-posix
binutils-mingw-w64-x86-64
libz-mingw-w64-dev
googletest
wine64
fonts-wine
xdotool
dpkg-dev
"

LIST=0
for arg in "$@"; do
    case "$arg" in
        --windows) PACKAGES="$PACKAGES $WINDOWS_PACKAGES" ;;
        --list) LIST=1 ;;
        *) echo "deps.sh: unknown option $arg (use --windows, --list)" >&2; exit 2 ;;
    esac
done

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ "$LIST" -eq 1 ]; then
    echo $PACKAGES
    exit 0
fi

[ -z "$missing" ] && exit 0

echo "Installing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
$SUDO apt-get install -y -qq --no-install-recommends $missing
