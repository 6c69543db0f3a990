# Morvaltine: the gauge module and its bench. A thin layer over the CMake presets.
#   make run      install what is missing, build both targets, render the default panel
#   make test     install what is missing, build everything, run every test
#   make gau      only the Windows module, build/win32/bin/Morvaltine.gau
#   make perf     the benchmarks (native, optimised; then the page's frame in headless Chromium)
#   make preview  the live preview on http://127.0.0.1:8018/ (PORT=N: another port, 0 any free one)
#   make web      the static page build/web/index.html (WebAssembly; opens from the file system)
#   make dist     dist/Morvaltine-VERSION.zip (the version set in CMakeLists.txt)
#   make format   format the C++ files as .clang-format says; make check-format checks them

SHELL := /bin/bash
JOBS ?= $(shell nproc)
PORT ?= 8018
export WINEDEBUG ?= -all
# no crash debugger: a module that faults under Wine ends its process instead of waiting
export WINEDLLOVERRIDES ?= winedbg.exe=d

# Both pages carry the shipped module (the install button's zip), so the Windows
# module comes first; the served page carries the page's WebAssembly core (its panel
# view) too, so the wasm build comes next, on its own, wherever the native bench is
# built.
NATIVE := build/native/bin
WIN32 := build/win32/bin

.PHONY: run test gau perf preview dist web native native-asan win32 module wasm wasm-then-native deps deps-test format check-format

format:
	@scripts/check-format --fix

check-format:
	@scripts/check-format

deps:
	@scripts/install-deps

deps-test:
	@scripts/install-deps --test

native:
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

native-asan:
	@cmake --preset native-asan >/dev/null
	@cmake --build --preset native-asan -j $(JOBS)

win32:
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

# the Windows module alone, which the pages carry
module:
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS) --target morvaltine_module

# the page's build; emscripten's optimizer finds Debian's acorn through NODE_PATH (the preset sets it)
wasm:
	@cmake --preset wasm >/dev/null
	@cmake --build --preset wasm -j $(JOBS)

web: deps
	@$(MAKE) --no-print-directory module
	@$(MAKE) --no-print-directory wasm
	@echo "page: build/web/index.html"

gau: deps
	@$(MAKE) --no-print-directory module
	@echo "module: $(WIN32)/Morvaltine.gau"

run: deps
	@$(MAKE) --no-print-directory module
	@$(MAKE) --no-print-directory wasm
	@$(MAKE) --no-print-directory native win32
	@scripts/show-default-panel

# The builds need only the build packages: the test packages (Wine, Chromium, ...)
# install meanwhile, and the builds run side by side once the Windows module is
# built, the page's before the native bench's (which carries the page's core).
test: deps
	@mkdir -p build
	@scripts/install-deps --test --ask-first
	@echo "install-deps: the test packages install meanwhile (build/install-deps-test.log)"
	@scripts/install-deps --test >build/install-deps-test.log 2>&1 & installing=$$!; \
	  $(MAKE) --no-print-directory module && \
	  $(MAKE) --no-print-directory -j 3 native-asan win32 wasm-then-native; built=$$?; \
	  wait $$installing; installed=$$?; cat build/install-deps-test.log; \
	  [ $$installed -eq 0 ] && [ $$built -eq 0 ] && scripts/run-tests

wasm-then-native:
	@$(MAKE) --no-print-directory wasm
	@$(MAKE) --no-print-directory native

# the native figures, then the page's frame and render in headless Chromium against the native one
perf: deps-test
	@$(MAKE) --no-print-directory module
	@$(MAKE) --no-print-directory wasm
	@$(MAKE) --no-print-directory native
	@node bench/perf/web_perf.mjs $(NATIVE)/morvaltine-perf build/web/index.html

preview: deps
	@$(MAKE) --no-print-directory module
	@$(MAKE) --no-print-directory wasm
	@$(MAKE) --no-print-directory native
	@$(NATIVE)/morvaltine-bench serve --bind 127.0.0.1 --port $(PORT)

dist: deps
	@$(MAKE) --no-print-directory module
	@$(MAKE) --no-print-directory wasm
	@$(MAKE) --no-print-directory native win32
	@scripts/make-dist
