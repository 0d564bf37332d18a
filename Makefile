# Thin wrapper over CMake. `make play` and `make test` install what they need first.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CLANG_ASAN_BUILD ?= build-clang-asan
BENCH_BUILD ?= build-bench
# The builds here are CI's: warnings are errors.
CMAKE_FLAGS ?= -DBALLPIT_WERROR=ON

PREFIX ?= /usr/local

.PHONY: deps build play test test-plain test-sanitize test-clang-sanitize install package bench soak clean

deps:
	scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

play: build
	scripts/play $(BUILD)/ballpit

test: test-plain test-sanitize test-clang-sanitize

# The game, its desktop entry, icons, metainfo and man page under $(PREFIX).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package, ballpit_VERSION_ARCH.deb, in $(BUILD): `apt-get install ./$(BUILD)/ballpit_*.deb`.
package: build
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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_ASAN_BUILD) $(BENCH_BUILD)
