#!/bin/sh
# Builds libopenmpt for x86_64-w64-mingw32 from Debian's own source package into BUILD/deps/openmpt
# (BUILD defaults to build-windows): scripts/build-lib-mingw.sh does the work for every such library.
# Usage: scripts/build-openmpt-mingw.sh [BUILD]
exec "$(dirname "$0")/build-lib-mingw.sh" openmpt "${1:-build-windows}"
