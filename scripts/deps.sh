#!/bin/sh
# Installs the Debian packages the project needs to build, test and run; does nothing when all are
# present. Used by `make run` and `make test`.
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
libpng-dev
libfreetype-dev
libjpeg62-turbo-dev
libjpeg-turbo-progs
libgif-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
libfftw3-dev
nlohmann-json3-dev
fonts-urw-base35
fonts-dejavu-core
fonts-dejavu-extra
xvfb
xauth
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ "${1:-}" = "--list" ]; then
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
