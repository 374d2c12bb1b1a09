# The build is CMake-based; this Makefile is a convenience.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 12
PREFIX ?= /usr/local
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
JOBS ?= $(shell nproc)

.PHONY: all test test-sanitize fuzz run install package bench clean

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# What users run: optimised, with debug information. Configured again when
# this file changes, so that an older build directory takes the build type.
$(BUILD)/CMakeCache.txt: Makefile
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A build configured without the test libraries has no tests: that fails.
test: all
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

$(SANITIZE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SANITIZE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DLURA_SANITIZE=ON

test-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
		ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DLURA_FUZZ=ON -DBUILD_TESTING=OFF

# Every fuzz target for FUZZ_SECONDS on its seeds; a crash fails.
fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# A demo set-up: drive C: is build/demo/c, an empty drive A: beside it. Only
# the three programs are built, so trying them needs no test libraries.
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target lurai migr5-1 migr6-0
	mkdir -p $(BUILD)/demo/c $(BUILD)/demo/a
	cd $(BUILD)/demo/c && LURA_DRIVE_A=../a $(CURDIR)/$(BUILD)/bin/lurai

# DESTDIR, when given, is put before PREFIX, for staged installs.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD), for /usr.
package: all
	cmake --build $(BUILD) --target package

# Each case beside its baseline; not part of the tests.
bench: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target lura_bench
	$(BUILD)/bin/lura_bench

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
