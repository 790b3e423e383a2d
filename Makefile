# Front door. Every target installs what it needs first, so each works on a fresh Debian machine.
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)

# make serve-web ADDR=0.0.0.0 lets a phone on the same network open the game.
ADDR ?= 127.0.0.1
PORT ?= 8000

.PHONY: deps build test play bench bench-web soak fuzz-build fuzz-quick check-scenes web serve-web web-test clean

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
	$(MAKE) --no-print-directory web-test

# The fuzzers' own build is a third compile of the whole game (clang), too long for a 2-core CI
# run beside the others; the tests above replay the fuzzers' seeds under ASan and UBSan, and
# this runs libFuzzer briefly on fixed seeds. `make soak` fuzzes for as long as it is given.
fuzz-quick: fuzz-build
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

# The web build: the unit tests as WebAssembly under node, and the headless game under node
# against the native one just built (release). Part of `make test`.
web-test: deps
	cmake --preset web -DLW_WERROR=$(WERROR) >/dev/null
	cmake --build --preset web -j $(JOBS)
	ctest --preset web -j $(JOBS)

# The game for the browser, in build/web/ (index.html, .js, .wasm, .data).
web: deps
	cmake --preset web -DLW_WERROR=$(WERROR) >/dev/null
	cmake --build --preset web -j $(JOBS) --target browser_game
	@echo "web: the game is in build/web/ (index.html, index.js, index.wasm, index.data)"
	@echo "web: serve it with 'make serve-web' and open http://127.0.0.1:$(PORT)/;"
	@echo "web: 'make serve-web ADDR=0.0.0.0' lets a phone on the same network open it"

serve-web:
	scripts/serve-web $(ADDR) $(PORT)

play: build
	scripts/play

bench: build
	scripts/bench

# The page's figures in headless Chromium: download size, start, and the game's work per frame
# against the native build's in the same run.
bench-web: build web
	node bench/web_bench.js build/web build/release/app/lw_frame_work

check-scenes: build
	build/release/laserwing --check-scenes

clean:
	rm -rf build
