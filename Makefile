# Thin wrapper over CMake. `make play` and `make test` install what they need first.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CLANG_ASAN_BUILD ?= build-clang-asan
TSAN_BUILD ?= build-clang-tsan
BENCH_BUILD ?= build-bench
WEB_BUILD ?= build-web
# `make serve`: the page on 127.0.0.1 at this port.
PORT ?= 8000
# The builds here are CI's: warnings are errors.
CMAKE_FLAGS ?= -DBALLPIT_WERROR=ON
# What a player gets: the program and its window module, icons and man page.
GAME_TARGETS = ballpit ballpit_icons ballpit_man

PREFIX ?= /usr/local

.PHONY: help deps deps-play build build-game play test test-plain test-sanitize test-clang-sanitize test-thread-sanitize install package \
  bench soak clean deps-web web serve test-web

# A bare `make` says what there is to make.
help:
	@echo "make play                  install what playing needs, build the game and play it"
	@echo "                           (the bot plays a short demo headless when there is no display)"
	@echo "make test                  install what the tests need, build, and run every test: plain,"
	@echo "                           then under ASan+UBSan with GCC and with clang, and those with"
	@echo "                           threads, processes or the window under TSan"
	@echo "make build                 build the game and the tests in $(BUILD)"
	@echo "make test-plain            the tests of the plain build only"
	@echo "make test-sanitize         the tests under ASan+UBSan (GCC, in $(ASAN_BUILD))"
	@echo "make test-clang-sanitize   the tests under ASan+UBSan (clang, in $(CLANG_ASAN_BUILD))"
	@echo "make test-thread-sanitize  the tests with threads, processes or the window under TSan"
	@echo "                           (clang, in $(TSAN_BUILD))"
	@echo "make web                   the web build in $(WEB_BUILD): the page in $(WEB_BUILD)/page (all a"
	@echo "                           static server needs) and the headless game under node"
	@echo "make serve                 the page on http://127.0.0.1:$(PORT)/ (PORT=N for another)"
	@echo "make test-web              the web build's tests: the same plays as the native build's,"
	@echo "                           and the page in headless Chromium"
	@echo "make install PREFIX=DIR    install the game under DIR (default /usr/local)"
	@echo "make package               build the Debian package $(BUILD)/ballpit_VERSION_ARCH.deb"
	@echo "make bench                 the benchmarks and their summary table"
	@echo "make soak                  the long runs (200 levels, 100,000 monkey frames) under ASan+UBSan"
	@echo "make deps | deps-play      install every package, or only those playing needs"
	@echo "make clean                 remove the build folders"
	@echo "JOBS=N sets the compile jobs (default: the cores)."

# Everything the builds and tests use; deps-play only what building and playing needs.
deps:
	scripts/install-deps test

deps-play:
	scripts/install-deps play

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# A first configure for playing leaves the tests out, so that playing needs no
# GoogleTest; `make build` (and so `make test`) turns them on.
$(BUILD)/CMakeCache.txt:
	$(CONFIGURE) -DBALLPIT_TESTS=OFF

# The game alone, whether or not the build folder has the tests.
build-game: deps-play $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(GAME_TARGETS)

build: deps
	@grep -qs '^BALLPIT_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DBALLPIT_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

play: deps-play $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target ballpit
	scripts/play $(BUILD)/ballpit

test: test-plain test-sanitize test-clang-sanitize test-thread-sanitize test-web

# The game, its desktop entry, icons, metainfo and man page under $(PREFIX),
# the program and its module stripped.
install: build-game
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A Debian package, ballpit_VERSION_ARCH.deb, in $(BUILD): `apt-get install ./$(BUILD)/ballpit_*.deb`.
package: build-game
	scripts/install-deps package
	cd $(BUILD) && cpack -G DEB

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBALLPIT_SANITIZE=ON $(CMAKE_FLAGS)

test-sanitize: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The same under clang's sanitizers, which see what GCC's miss and the other way round.
$(CLANG_ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(CLANG_ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBALLPIT_SANITIZE=ON \
	  -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)

test-clang-sanitize: deps $(CLANG_ASAN_BUILD)/CMakeCache.txt
	cmake --build $(CLANG_ASAN_BUILD) -j $(JOBS)
	cd $(CLANG_ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer (clang) over the tests whose code runs threads (the window's
# painters and font search, the loopback servers), starts processes (the
# program, the report's jobs, forks over the store) or opens the window.
TSAN_TESTS = ^(Cli|RunApart|BotRun|Sdl|SpriteBook|DataFolderLock|AnalyticsFile|Store|WebRequest|Services|TwoGames)
$(TSAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBALLPIT_SANITIZE=thread \
	  -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)

test-thread-sanitize: deps $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# Benchmarks (optimised build with the benchmark binary), then the summary table.
$(BENCH_BUILD)/CMakeCache.txt:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALLPIT_BENCH=ON $(CMAKE_FLAGS)

bench: deps $(BENCH_BUILD)/CMakeCache.txt
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target ballpit_bench
	$(BENCH_BUILD)/ballpit_bench
	bench/window.sh $(BENCH_BUILD)/ballpit

# The full soak (200 levels), monkey (100,000 frames) and history check (a
# first run of 100 levels) under ASan+UBSan; `make test` runs them shortened.
# A small quarantine keeps resident memory a measure of the game, not of the
# sanitizer.
SOAK_LEVELS ?= 200
MONKEY_FRAMES ?= 100000
HISTORY_LEVELS ?= 100
soak: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target ballpit_tests
	BALLPIT_SOAK_LEVELS=$(SOAK_LEVELS) BALLPIT_MONKEY_FRAMES=$(MONKEY_FRAMES) BALLPIT_HISTORY_LEVELS=$(HISTORY_LEVELS) \
	  ASAN_OPTIONS=quarantine_size_mb=32 \
	  $(ASAN_BUILD)/ballpit_tests --gtest_filter='SoakTest.*:MonkeyTest.*:HistoryTest.*'

# The web build (emscripten): the libraries built once from their source
# packages into a cache folder named by their versions and flags
# (scripts/web-libs), then the game. Debian's emcc finds its node modules in
# /usr/share/nodejs, whichever node runs it.
WEB_ENV = NODE_PATH=/usr/share/nodejs
deps-web:
	scripts/install-deps web

web: deps-web
	@libs=$$(JOBS=$(JOBS) $(WEB_ENV) scripts/web-libs) && \
	  { grep -qsx "BALLPIT_WEB_LIBS:PATH=$$libs" $(WEB_BUILD)/CMakeCache.txt || \
	    $(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBALLPIT_WEB_LIBS="$$libs" $(CMAKE_FLAGS); }
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

serve: web
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD)/page $(PORT)

# The libraries' cache holds: asked again, scripts/web-libs builds nothing and
# names the folder the web build uses. The web build's headless game under
# node plays as the native program. The page in headless Chromium, driven by
# puppeteer-core from npm (as tests/web/package-lock.json pins it; it
# downloads no browser).
test-web: build web
	@libs=$$($(WEB_ENV) scripts/web-libs 2>$(WEB_BUILD)/web-libs-again.log) && [ ! -s $(WEB_BUILD)/web-libs-again.log ] && \
	  grep -qsx "BALLPIT_WEB_LIBS:PATH=$$libs" $(WEB_BUILD)/CMakeCache.txt || \
	  { cat $(WEB_BUILD)/web-libs-again.log; echo "FAIL: scripts/web-libs did not reuse the web build's libraries"; exit 1; }
	tests/web_same_plays $(BUILD)/ballpit $(WEB_BUILD)/ballpit.js
	@[ tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ] || \
	  (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts --registry=https://registry.npmjs.org/)
	BALLPIT_NATIVE=$(BUILD)/ballpit node tests/web/page_test.js $(WEB_BUILD)/page

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(WEB_BUILD)
