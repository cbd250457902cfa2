# The two commands of the README: `make run` and `make test`. Both install what they need first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export CTEST_PARALLEL_LEVEL ?= $(JOBS)
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(JOBS)

.PHONY: all deps build build-windows run run-windows test test-linux test-asan test-windows test-builds-agree bench differential clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset linux
	cmake --build --preset linux

build-windows: deps
	cmake --preset windows
	cmake --build --preset windows

# Checks $WINEPREFIX, or ~/.wine when it is not set.
run: build
	build/linux/window/drvcheck

# The Windows program under Wine, in the user's own prefix.
run-windows: build-windows
	wine build/windows/window/DRVCHECK.EXE

test: deps test-linux test-windows test-builds-agree test-asan

test-linux: deps
	cmake --workflow --preset linux

test-windows: deps
	cmake --workflow --preset windows

test-asan: deps
	cmake --workflow --preset linux-asan

# Both builds, over the same Wine prefix, must give the same report.
test-builds-agree: test-linux test-windows
	scripts/compare-builds

bench: build
	cmake --build --preset linux --target drvcheck_bench
	build/linux/bench/drvcheck_bench

# The reader against the system's VERSION.DLL under Wine on 100,000 mutants and more: the
# figures of the README.
differential: build-windows
	cmake --build --preset windows --target differential

clean:
	rm -rf build
