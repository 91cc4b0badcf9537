# The two commands of the README, and what they stand on.
#   make run    install what is missing, build, serve on the simulated devices
#   make test   install what is missing, build, run every test (also under ASan/UBSan and the fuzzers,
#               and the tests where threads meet under ThreadSanitizer)
#   make deb    the Debian package, in build/packages/
#   make bench  benchmarks (never part of the test run)

BUILD      ?= build
BUILD_SAN  ?= build-asan
BUILD_TSAN ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build run deb test test-main test-deb test-sanitize test-thread bench clean

all: build

deps:
	@./packaging/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./packaging/run-simulated.sh $(BUILD)

deb: build
	rm -f $(BUILD)/packages/velmplugin_*.deb
	cd $(BUILD) && cpack

test: build
	$(MAKE) test-main
	$(MAKE) test-deb
	$(MAKE) test-sanitize
	$(MAKE) test-thread

# After each run: every test program the build made must have run in it.
test-main:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --label-exclude fuzz
	python3 tests/every_test_ran.py $(BUILD)

# The package installed into a throwaway root (dpkg --root), its service
# started there, installed twice, removed while running, purged.
test-deb: deb
	cd tests/package && VELM_DEB="$$(ls $(abspath $(BUILD))/packages/velmplugin_*.deb)" \
	    /usr/bin/python3 -m unittest -v test_deb

# The whole suite once more, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, plus a short run of every fuzz target.
test-sanitize: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	    -DVELM_SANITIZE=ON -DVELM_FUZZ=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS)
	python3 tests/every_test_ran.py $(BUILD_SAN)

# The tests labelled "thread" (the WebSocket endpoint, the logs, the worker's
# queue and threads, the camera library, the service end to end on the
# simulated camera), built by clang with ThreadSanitizer: the service's
# folders only, and only the programs those tests run.
TSAN_COMPONENTS := LibSDK/platform LibSDK/LibUTK LibSDK/LibIMK LibSDK/common outside sim Tandrix LibSDK/LibDVX LibSDK/LibPRX \
	LibSDK/LibGFX LibSDK/LibREC LibSDK/LibBCX LibSDK/LibPIN VelmScribe12 LibSDK/LibRDX LibSDK/LibKAD LibSDK/LibPNX \
	LibSDK/LibTMB LibSDK/LibFCX VelmPlugin web tests
empty :=
space := $(empty) $(empty)
test-thread: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVELM_TSAN=ON -DVELM_COMPONENTS="$(subst $(space),;,$(strip $(TSAN_COMPONENTS)))"
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target thread_tests
	cd $(BUILD_TSAN) && TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp:second_deadlock_stack=1 \
	    ctest --output-on-failure -j $(JOBS) -L thread

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN)
