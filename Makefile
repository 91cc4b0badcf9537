# The two commands of the README, and what they stand on.
#   make run    install what is missing, build, serve on the simulated devices
#   make test   install what is missing, build, run every test (also under ASan/UBSan and the fuzzers)
#   make bench  benchmarks (never part of the test run)

BUILD      ?= build
BUILD_SAN  ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build run test test-main test-sanitize bench clean

all: build

deps:
	@./packaging/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./packaging/run-simulated.sh $(BUILD)

test: build
	$(MAKE) test-main
	$(MAKE) test-sanitize

# After each run: every test program the build made must have run in it.
test-main:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --label-exclude fuzz
	python3 tests/every_test_ran.py $(BUILD)

# The whole suite once more, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, plus a short run of every fuzz target.
test-sanitize: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	    -DVELM_SANITIZE=ON -DVELM_FUZZ=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS)
	python3 tests/every_test_ran.py $(BUILD_SAN)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_SAN)
