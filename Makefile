SHELL := /bin/bash
# Thin wrapper over CMake. `make play` and `make test` work on a fresh Debian machine: they install
# what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WEB_TREE ?= build-web-tree
WEB_OUT ?= build-web
WEB_JOBS ?= $(JOBS)
PREFIX ?= /usr/local
DESTDIR ?=
DIST ?= dist

.PHONY: all deps configure build play render digests test check configure-tests sanitize bench fuzz clean web serve bench-web \
        install uninstall deb dist

all: build

deps:
	@scripts/install-deps.sh build

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the demo (halcyone.exe with its data) with one line of progress, then starts it from
# the build directory. `make build` and `make test` build everything.
# Ends as the demo does, with no line of make's: Ctrl+C (status 130) ends make by the same signal,
# so the shell sees 130; make has no other status to pass on but its own 2 with an error line, so
# any other failure, which the demo has explained already, ends make quietly
# (`cd build && ./halcyone.exe` gives every status).
play: configure
	@scripts/build-progress.sh $(BUILD) $(JOBS) halcyone_exe
	@cd $(BUILD) && ./halcyone.exe; status=$$?; \
	  if (( status == 130 )); then kill -s INT $$PPID; fi; exit 0

# The headless renderer and the packed program file.
render: deps
	@scripts/install-deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target halcyone-render halcyone_exe

# Writes tests/digests.sha256 from this build: after a change that alters the pack or a frame on
# purpose (the commit says why).
digests: render
	@scripts/digests.sh update $(BUILD)

# The browser tests need the page, so the page is built too.
test: configure-tests
	@cmake --build $(BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory web
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The quick loop: builds the unit-test programs alone and runs the unit tests that are not slow
# (CTest's labels: unit, e2e, web, slow).
check: configure-tests
	@cmake --build $(BUILD) -j $(JOBS) --target unit_tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit -LE slow

configure-tests:
	@scripts/install-deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALCYONE_TESTS=ON \
	  -DHALCYONE_WEB_OUT=$(CURDIR)/$(WEB_OUT) $(CMAKE_FLAGS) >/dev/null

# The same tests on an AddressSanitizer + UndefinedBehaviorSanitizer build.
sanitize:
	@scripts/install-deps.sh test
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DHALCYONE_SANITIZE=ON -DHALCYONE_TESTS=ON \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

bench:
	@scripts/install-deps.sh bench
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DHALCYONE_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@cd $(BUILD)-bench && for b in bench/halcyone-bench-*; do [ -x "$$b" ] && "$$b"; done

# Every libFuzzer target for FUZZ_SECONDS each, side by side, from the seeds in fuzz/corpus/.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh test
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DHALCYONE_FUZZ=ON -DHALCYONE_SDL=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) >/dev/null
	@status=0; pids=(); for f in fuzz/fuzz_*.cpp; do t=$$(basename $$f .cpp); \
	  HALCYONE_FUZZ_BUILD=$(CURDIR)/$(BUILD)-fuzz fuzz/run.sh $$t $(FUZZ_SECONDS) > $(BUILD)-fuzz/$$t.log 2>&1 & pids+=($$!); done; \
	  for p in $${pids[@]}; do wait $$p || status=1; done; \
	  for f in fuzz/fuzz_*.cpp; do t=$$(basename $$f .cpp); echo "$$(tail -n 1 $(BUILD)-fuzz/$$t.log)"; done; \
	  exit $$status

# The demo in a browser: the page and everything it loads in $(WEB_OUT), built by Emscripten in
# $(WEB_TREE) (where the WebAssembly libraries are cached), with the data pack from $(BUILD).
web:
	@scripts/install-deps.sh web
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target halcyone_pack halcyone_web_stub
	@JOBS=$(WEB_JOBS) scripts/build-web-libs.sh $(WEB_TREE)/libs
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_TREE) -DCMAKE_BUILD_TYPE=Release \
	  -DHALCYONE_WEB_OUT=$(CURDIR)/$(WEB_OUT) -DHALCYONE_NATIVE_BUILD=$(CURDIR)/$(BUILD) >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_TREE) -j $(WEB_JOBS)

# Serves the page on 127.0.0.1 at a free port, which it prints.
serve: web
	@node tests/web/serve.js $(WEB_OUT)

# The page's costs in headless Chromium (the README's table).
bench-web: web
	@NODE_PATH=/usr/share/nodejs node bench/web_bench.js $(WEB_OUT) 30 $(BUILD)

# Both programs, the page, the manual pages, the desktop entry and its icon under $(PREFIX), in
# $(DESTDIR) when it is set; uninstall removes exactly those.
install: web
	@cmake --build $(BUILD) -j $(JOBS) --target halcyone_exe halcyone-render halcyone_docs
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall.sh $(BUILD) $(PREFIX)

# halcyone_VERSION_ARCH.deb in $(DIST)/, checked by lintian.
deb: web
	@scripts/install-deps.sh deb
	@cmake --build $(BUILD) -j $(JOBS) --target halcyone_exe halcyone-render halcyone_docs
	@deb=$$(scripts/make-deb.sh $(BUILD) $(DIST)) && echo "$$deb" && lintian --fail-on error "$$deb"

# The release: halcyone-VERSION.tar.gz of the source at HEAD and halcyone-web-VERSION.zip of the
# page, each with its .sha256, in $(DIST)/.
dist: web
	@scripts/install-deps.sh deb
	@scripts/make-dist.sh $(BUILD) $(WEB_OUT) $(DIST)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-clang $(WEB_TREE) $(WEB_OUT) $(DIST)
