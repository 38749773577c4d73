# The two entry points of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench clean windows windows-test fuzz fuzz-smoke install package

all: build

deps:
	@./scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what the show needs: the program, its two libraries and the generated data.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target intro ombrine_setup ombrine_extra content
	@cd $(BUILD)/run && ./intro $(ARGS)

# With Wine installed, the Windows build and its tests under Wine follow (scripts/windows-test.sh).
test: build
	@cd $(BUILD) && ctest --output-on-failure -LE fuzz -j $(JOBS) --timeout 600
	@if [ -x /usr/lib/wine/wine64 ]; then JOBS=$(JOBS) ./scripts/windows-test.sh $(WINDOWS_BUILD); fi

# The install tree (cmake/install.cmake): `make install PREFIX=P DESTDIR=D` puts bin/, lib/ombrine/
# and share/ under D/P. The prefix is compiled in as the last place the data is looked for, so the
# build is configured with it first.
PREFIX ?= /usr/local
INSTALLED_TARGETS = intro ombrine ombrine_setup ombrine_extra content dist_files
install: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED_TARGETS)
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# The Debian package $(BUILD)/ombrine_VERSION_amd64.deb (CPack, dependencies by dpkg-shlibdeps), for
# the prefix /usr.
package: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED_TARGETS)
	@cd $(BUILD) && cpack -G DEB

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target bench
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done
	@cmake --build $(BUILD) -j $(JOBS) --target intro ombrine_extra content
	@bench/render/render_bench.sh $(BUILD)
	@bench/live/live_bench.sh $(BUILD)

# Fuzzing: a clang build of its own; `make fuzz-smoke` gives each target 30 s on its corpus (CI),
# `make fuzz FUZZ_SECONDS=N` runs longer.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600

fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz-smoke: fuzz-build
	@./scripts/fuzz.sh $(FUZZ_BUILD) 30

fuzz: fuzz-build
	@./scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	@rm -rf $(BUILD)

# The Windows build: MinGW-w64 cross tools and Wine, libopenmpt, libsndfile, libpng and libsoxr for MinGW from
# Debian's source packages, then build-windows with the toolchain file.
WINDOWS_BUILD ?= build-windows
windows:
	@./scripts/deps.sh --windows
	@./scripts/build-lib-mingw.sh openmpt $(WINDOWS_BUILD)
	@./scripts/build-lib-mingw.sh sndfile $(WINDOWS_BUILD)
	@./scripts/build-lib-mingw.sh png $(WINDOWS_BUILD)
	@./scripts/build-lib-mingw.sh soxr $(WINDOWS_BUILD)
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-test:
	@JOBS=$(JOBS) ./scripts/windows-test.sh $(WINDOWS_BUILD)
