# Front door. Every target installs what it needs first, so each works on a fresh Debian machine.
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps build test play bench check-scenes clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset release -DLW_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS)

test: deps
	cmake --preset asan-ubsan -DLW_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan-ubsan -j $(JOBS)
	ctest --preset asan-ubsan -j $(JOBS)
	cmake --preset release -DLW_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)

play: build
	scripts/play

bench: build
	scripts/bench

check-scenes: build
	build/release/laserwing --check-scenes

clean:
	rm -rf build
