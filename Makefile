# Quick start: `make run` starts the engine, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Tests of the thread-sanitizer build whose names match this filter.
TSAN_TESTS ?= .

PGO_BUILD ?= build-pgo
PGO_DEPTH ?= 12

.PHONY: all build run exe pgo test test-builds format-check sanitize tsan stress perft fuzz-build fuzz fuzz-replay clean

# `make EXE=<path>` (as testing frameworks build engines) makes the Release
# engine alone, with the CXX given if any, and copies it to that path.
ifdef EXE
all: exe
else
all: build
endif

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# The engine alone, without the tools and the tests.
run: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target tarvosk
	$(BUILD)/tarvosk

EXE_BUILD ?= build-exe
ifdef PGO
exe: pgo
	@[ -n "$(EXE)" ] || { echo "make exe needs EXE=<path>"; exit 1; }
	cp $(PGO_BUILD)/tarvosk "$(EXE)"
else
exe:
	@[ -n "$(EXE)" ] || { echo "make exe needs EXE=<path>"; exit 1; }
	cmake -S . -B $(EXE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTARVOSK_TESTS=OFF -DCMAKE_CXX_COMPILER=$(CXX) $(CMAKE_FLAGS)
	cmake --build $(EXE_BUILD) -j $(JOBS) --target tarvosk
	cp $(EXE_BUILD)/tarvosk "$(EXE)"
endif

# The profile-guided build (GCC) in $(PGO_BUILD): an instrumented bench at
# PGO_DEPTH writes the profile, then the engine and the tools are rebuilt
# from it. `make EXE=<path> PGO=1` copies that engine.
pgo:
	cmake -S . -B $(PGO_BUILD) -DCMAKE_BUILD_TYPE=Release -DTARVOSK_TESTS=OFF -DTARVOSK_PGO=generate -DCMAKE_CXX_COMPILER=$(CXX) $(CMAKE_FLAGS)
	rm -rf $(PGO_BUILD)/pgo-profile
	cmake --build $(PGO_BUILD) -j $(JOBS) --target tarvosk-bench
	$(PGO_BUILD)/tarvosk-bench $(PGO_DEPTH) > /dev/null
	cmake -S . -B $(PGO_BUILD) -DTARVOSK_PGO=use
	cmake --build $(PGO_BUILD) -j $(JOBS) --target tarvosk tarvosk-bench

# Without GoogleTest the build leaves the tests out; a configuration that
# left them out looks for it once more (it may have been installed since).
define need-tests
	@if [ ! -e $(1)/tarvosk_tests ]; then cmake -S . -B $(1) >/dev/null && cmake --build $(1) -j $(JOBS); fi
	@[ -e $(1)/tarvosk_tests ] || { echo "GoogleTest is missing: apt-get install libgtest-dev"; exit 1; }
endef

# Every test but the two that run whole builds of their own (a minute);
# `make test-builds` runs those, and CI runs both.
test: build
	$(call need-tests,$(BUILD))
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE whole-build

test-builds: build
	$(call need-tests,$(BUILD))
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L whole-build

# Fails on any source file that `clang-format -i` would change.
FORMAT_FILES = $(shell find src tools tests -name '*.cpp' -o -name '*.h' | sort)
format-check:
	clang-format --dry-run -Werror $(FORMAT_FILES)

# The whole suite again with address and undefined-behaviour sanitizers.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOSK_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	$(call need-tests,build-sanitize)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) -LE whole-build

# The tests matching TSAN_TESTS (a ctest name pattern) with the thread
# sanitizer, e.g. make tsan TSAN_TESTS=Search.
tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOSK_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	$(call need-tests,build-tsan)
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -LE whole-build -R '$(TSAN_TESTS)'

# STRESS_SEARCHES searches on random positions, taking turns on four threads
# with the Titanic options and on 8 and 32 with "Threads", ended by
# depth, "stop", "ucinewgame" and tiny movetimes; with STRESS_BUILD=build-tsan
# under the thread sanitizer (after make tsan).
STRESS_SEARCHES ?= 1000
STRESS_BUILD ?= $(BUILD)
stress: build
	$(call need-tests,$(STRESS_BUILD))
	TARVOSK_STRESS=$(STRESS_SEARCHES) ./$(STRESS_BUILD)/tarvosk_tests --gtest_filter='ParallelSearch.Stress*'

# Every perft position of the reference file at every listed depth.
perft: build
	TARVOSK_PERFT_FULL=1 ./$(BUILD)/tarvosk_tests --gtest_filter='Perft*'

# The command-loop fuzz target (clang, libFuzzer, address and undefined-
# behaviour sanitizers): FUZZ_SECONDS of fuzzing on FUZZ_JOBS cores, starting
# from the seed corpus; new inputs go to build-fuzz/corpus, crashes to
# build-fuzz/artifacts, each worker's log to build-fuzz/fuzz-N.log.
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= $(JOBS)
FUZZ_FLAGS = -dict=../tests/fuzz/uci.dict -timeout=10 -rss_limit_mb=2048 -artifact_prefix=artifacts/

fuzz-build:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOSK_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	mkdir -p build-fuzz/corpus build-fuzz/artifacts
	cd build-fuzz && ./tarvosk_fuzz $(FUZZ_FLAGS) -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) \
		-max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 corpus ../tests/fuzz/corpus

# Every seed once: a change that makes one of them fail shows at once.
fuzz-replay: fuzz-build
	./build-fuzz/tarvosk_fuzz -timeout=10 tests/fuzz/corpus/*

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-fuzz $(EXE_BUILD) $(PGO_BUILD)
