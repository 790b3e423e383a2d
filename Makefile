# Front door. Every target installs what it needs first, so each works on a fresh Debian machine.
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps build test play bench soak fuzz-build check-scenes clean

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
	$(MAKE) --no-print-directory fuzz-build
	scripts/soak --quick fuzz-scene fuzz-driver

# The libFuzzer targets: clang with ASan and UBSan, in build/fuzz.
fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

# Every probe for SOAK_SECONDS each (default 600): fuzzing, monkey play, kill -9, damaged stores,
# memory over a long run. Prints one table.
soak: deps fuzz-build
	cmake --preset asan-ubsan >/dev/null
	cmake --build --preset asan-ubsan -j $(JOBS) --target monkey
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	scripts/soak

play: build
	scripts/play

bench: build
	scripts/bench

check-scenes: build
	build/release/laserwing --check-scenes

clean:
	rm -rf build
