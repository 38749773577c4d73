# The two entry points of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench clean windows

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

test: build
	@cd $(BUILD) && ctest --output-on-failure -LE fuzz -j $(JOBS) --timeout 600

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target bench
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	@rm -rf $(BUILD)

# The Windows build: MinGW-w64 cross tools and Wine, libopenmpt for MinGW from Debian's source
# package, then build-windows with the toolchain file.
WINDOWS_BUILD ?= build-windows
windows:
	@./scripts/deps.sh --windows
	@./scripts/build-openmpt-mingw.sh $(WINDOWS_BUILD)
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
