# The steps behind the README's commands. ./run.sh, ./test.sh and ./package.sh install what is
# needed (make among it) and then run `make run`, `make test` and `make package`; with make on
# the machine, the targets below can be used directly.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export CTEST_PARALLEL_LEVEL ?= $(JOBS)
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(JOBS)

.PHONY: all deps deps-tests build build-program build-windows run run-windows test test-linux test-asan \
        test-windows test-builds-agree test-release package bench differential clean

all: build

deps:
	@scripts/install-deps.sh

# The build's packages and those that only the tests need.
deps-tests:
	@scripts/install-deps.sh --tests

# Configured once. After that the build configures again by itself when a CMake file changes;
# the presets are only read when configuring, so a change to them configures again here.
build/linux/build.ninja: CMakePresets.json | deps
	cmake --preset linux

build/windows/build.ninja: CMakePresets.json | deps
	cmake --preset windows

build: build/linux/build.ninja
	cmake --build --preset linux

# The program alone, for `make run`: on an up-to-date tree this is ninja finding nothing to do.
build-program: build/linux/build.ninja
	@set -o pipefail; cmake --build --preset linux --target drvcheck | { grep -v '^ninja: no work to do' || true; }

build-windows: build/windows/build.ninja
	cmake --build --preset windows

# The Linux program on your Wine prefix, or on a demo prefix that Wine makes in the build tree
# when you have none (scripts/run-drvcheck). ARGS go to the program: make run ARGS=--print
run: build-program
	@scripts/run-drvcheck $(ARGS)

# The Windows program under Wine, in the user's own prefix.
run-windows: build-windows
	wine build/windows/window/DRVCHECK.EXE

test: deps-tests test-linux test-windows test-builds-agree test-asan test-release

test-linux: deps-tests
	cmake --workflow --preset linux

test-windows: deps-tests
	cmake --workflow --preset windows

test-asan: deps-tests
	cmake --workflow --preset linux-asan

# Both builds, over the same Wine prefix, must give the same report.
test-builds-agree: test-linux test-windows
	timeout 600 scripts/compare-builds

# The release of the commit, made twice in two clones: the same bytes, and packages that
# Debian's checkers accept.
test-release: deps
	scripts/check-release

# The release of the commit into dist/: the .deb, the Windows zip and SHA256SUMS.
package: deps
	scripts/package

bench: build/linux/build.ninja
	cmake --build --preset linux --target drvcheck_bench
	build/linux/bench/drvcheck_bench

# The reader against the system's VERSION.DLL under Wine on 100,000 mutants and more: the
# figures of the README.
differential: build-windows
	cmake --build --preset windows --target differential

clean:
	rm -rf build dist
