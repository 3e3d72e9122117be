# Quick start: `make run` starts the engine, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test sanitize perft fuzz-build fuzz fuzz-replay clean

all: build

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tarvosk

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again with address and undefined-behaviour sanitizers.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOSK_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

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
	rm -rf $(BUILD) build-sanitize build-fuzz
