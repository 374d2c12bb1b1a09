# The build is CMake-based; this Makefile is a convenience. Each target first
# installs what it needs of the Debian packages in packaging/build-deps (see
# packaging/deps; with LURA_NO_INSTALL=1 it only names them), then configures
# its build directory where that is needed.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 12
PREFIX ?= /usr/local
# What `make install` put in place, which `make uninstall` removes.
INSTALLED ?= $(BUILD)/installed-files.txt
JOBS ?= $(shell nproc)
# More options for CMake when it configures $(BUILD).
CMAKE_OPTIONS ?=

.PHONY: all deps configure test test-sanitize fuzz run install uninstall package bench format \
	format-check tidy clean

# Installs what is missing of the package groups $(1), then brings the build
# directory $(2) up to date in a make of its own, which sees what was just
# installed.
define prepare
@packaging/deps $(1)
@$(MAKE) -s $(2)/CMakeCache.txt
endef

# Configures the build directory $(1) with the options $(2). A configure that
# fails leaves no cache behind, so the next make configures from scratch.
define configure
cmake -S . -B $(1) -G Ninja $(2) || { rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles/[0-9]*; exit 1; }
@touch $(1)/CMakeCache.txt
endef

# A build directory is configured again when this file changes, so that an
# older one takes the build type, and when packages were installed or
# removed, so that it finds what was added.
configure_inputs := Makefile $(wildcard /var/lib/dpkg/status)

all:
	$(call prepare,programs,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# Only the packages, of every group.
deps:
	@packaging/deps programs tests checks

configure:
	$(call prepare,programs,$(BUILD))

# What users run: optimised, with debug information.
$(BUILD)/CMakeCache.txt: $(configure_inputs)
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_OPTIONS))

# A build configured without the test libraries has no tests: that fails.
test:
	$(call prepare,programs tests,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

$(SANITIZE_BUILD)/CMakeCache.txt: $(configure_inputs)
	$(call configure,$(SANITIZE_BUILD),-DCMAKE_BUILD_TYPE=Debug -DLURA_SANITIZE=ON)

test-sanitize:
	$(call prepare,programs tests,$(SANITIZE_BUILD))
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
		ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

FUZZ_OPTIONS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DLURA_FUZZ=ON \
	-DBUILD_TESTING=OFF
$(FUZZ_BUILD)/CMakeCache.txt: $(configure_inputs)
	$(call configure,$(FUZZ_BUILD),$(FUZZ_OPTIONS))

# Every fuzz target for FUZZ_SECONDS on its seeds; a crash fails.
fuzz:
	$(call prepare,programs tests,$(FUZZ_BUILD))
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# A demo set-up: drive C: is build/demo/c, an empty drive A: beside it. Only
# the three programs are built, so trying them needs no test libraries.
run:
	$(call prepare,programs,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target lurai migr5-1 migr6-0
	mkdir -p $(BUILD)/demo/c $(BUILD)/demo/a
	cd $(BUILD)/demo/c && LURA_DRIVE_A=../a $(CURDIR)/$(BUILD)/bin/lurai

# DESTDIR, when given, is put before PREFIX, for staged installs. What was
# installed is kept in a list of its own, for `make uninstall`: the manifest
# of CMake is written again by any other install from $(BUILD).
install:
	$(call prepare,programs,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target installed_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)
	{ sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt; cat $(wildcard $(INSTALLED)) /dev/null; } | \
		sort -u -o $(INSTALLED)

# Removes every file that `make install` put in place, and the directory of
# this project's documentation.
uninstall:
	@test -f $(INSTALLED) || \
		{ echo "Nothing was installed from $(BUILD)." >&2; exit 2; }
	xargs -r -d '\n' rm -f < $(INSTALLED)
	sed -n 's|/share/doc/lura/[^/]*$$|/share/doc/lura|p' $(INSTALLED) | \
		sort -u | xargs -r -d '\n' rmdir --ignore-fail-on-non-empty
	rm $(INSTALLED)

# A Debian package in $(BUILD), for /usr; only what it holds is built.
package:
	$(call prepare,programs tests,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target installed_files
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)

# Each case beside its baseline; not part of the tests.
bench:
	$(call prepare,programs tests,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target lura_bench
	$(BUILD)/bin/lura_bench

# The C++ sources of the tree, as git knows them; without git there is no
# list, and clang-format would read standard input.
cxx_sources = $(or $(shell git ls-files '*.cpp' '*.h' 2>/dev/null),\
	$(error make $@ lists the sources with git: run it in a git checkout))

# Lays out every C++ source by .clang-format; format-check only says which
# would change, and fails then.
format:
	@packaging/deps checks
	clang-format -i $(cxx_sources)

format-check:
	@packaging/deps checks
	clang-format --dry-run --Werror $(cxx_sources)

# The checks of .clang-tidy over every unit of the build.
tidy:
	@packaging/deps checks
	$(call prepare,programs tests,$(BUILD))
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) '^$(CURDIR)/(console|formats|setup|migrate51|migrate60|lura-data)/'

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
