# Thin wrapper around CMake.  `make` builds build/nuit with CMake and a C++
# compiler alone; `make run` and `make test` also set up a fresh Debian
# machine, installing what the build, or the suite, needs when it is
# missing, and only then configure, so that a first build already finds
# Ninja.  The Debian package's targets are in tools/package.mk.
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all configure configure-tests run test test-sanitize bench fuzz lint format install clean \
        deps-build deps deps-lint deps-fuzz deps-bench

all: configure
	cmake --build $(BUILD) --parallel $(JOBS)

# Each runs its deps to their end before it configures: a parallel make
# cannot start cmake while apt-get is still installing.
run: deps-build
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) --parallel $(JOBS) --target nuit
	cd examples && $(abspath $(BUILD))/nuit

test: deps
	@$(MAKE) --no-print-directory configure-tests
	cmake --build $(BUILD) --parallel $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error --parallel $(TEST_JOBS) \
	  --output-junit $(abspath $(BUILD))/junit.xml

# The whole suite again under AddressSanitizer and UBSan, in its own folder.
test-sanitize: deps
	@[ -f build-sanitize/CMakeCache.txt ] || cmake -S . -B build-sanitize $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=Debug -DNUIT_SANITIZE=ON -DNUIT_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-sanitize --parallel $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure --no-tests=error --parallel $(TEST_JOBS)

bench: deps-bench
	@$(MAKE) --no-print-directory configure
	$(WITH_BENCH)
	cmake --build $(BUILD) --parallel $(JOBS)
	bench/run.sh $(BUILD)

# Both fuzzers for FUZZ_SECONDS each, from the committed seeds; new inputs
# collect in build-fuzz/corpus-*, findings in build-fuzz/crash-*.
fuzz: deps-fuzz
	@[ -f build-fuzz/CMakeCache.txt ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUIT_FUZZ=ON -DNUIT_TESTS=OFF -DNUIT_BENCH=OFF
	cmake --build build-fuzz --parallel $(JOBS)
	for h in reader finder; do \
	  mkdir -p build-fuzz/corpus-$$h && \
	  build-fuzz/fuzz/fuzz_$$h -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -artifact_prefix=build-fuzz/ -print_final_stats=1 \
	    build-fuzz/corpus-$$h fuzz/corpus/$$h || exit 1; \
	done

# Static analysis and formatting, with no findings allowed; clang-tidy reads
# one file per job, and mandoc, the BSDs' strict manual page linter, the
# manual page, at warnings and worse (a style note is no finding).  cppcheck's suppressions: useStlAlgorithm is a matter of
# taste, not a finding; and it does not see gtest parameters read through
# GetParam(), so their members look unused.
# cppcheck 2.11 and later (trixie's): its const-reference and
# const-pointer checks take a generator, or a pointer written through by
# std::fill or data(), for one that could be const, and stlcstrConstructor
# a string_view made of data() and a length for one made of c_str(); and
# its notes that it limited its analysis fail the run unless suppressed.  The fuzz harnesses build with clang only, in build-fuzz,
# so clang-tidy reads them from there when that build exists.
SOURCES := $(wildcard src/*.cpp src/*.h src/*/*.cpp src/*/*.h src/*/*.inc src/find/arch/*.h \
  tests/*.cpp tests/*.h fuzz/*.cpp bench/*.cpp bench/*.c)
lint: deps-lint
	@$(MAKE) --no-print-directory configure-tests
	$(WITH_BENCH)
	cmake --build $(BUILD) --parallel $(JOBS)
	printf '%s\n' $(wildcard src/*.cpp src/*/*.cpp tests/*.cpp bench/*.cpp) | \
	  xargs -P $(JOBS) -n 1 clang-tidy -p $(BUILD) --quiet
	if [ -f build-fuzz/compile_commands.json ]; then \
	  printf '%s\n' $(wildcard fuzz/*.cpp) | xargs -P $(JOBS) -n 1 clang-tidy -p build-fuzz --quiet; fi
	cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	  --inline-suppr --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
	  --suppress='unusedStructMember:tests/*' --suppress=constParameterReference \
	  --suppress=constVariableReference --suppress=constVariablePointer \
	  --suppress=stlcstrConstructor --suppress=normalCheckLevelMaxBranches \
	  --suppress=toomanyconfigs --library=googletest --library=posix \
	  --std=c++20 --language=c++ -I src -I tests src tests fuzz bench
	clang-format --dry-run -Werror $(SOURCES)
	mandoc -T lint -W warning man/nuit.1

format:
	clang-format -i $(SOURCES)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# Every folder the targets here, tools/package.mk and CI make, and CI's
# logs beside them: the build, sanitizer, fuzz and package folders
# (build-ci, build-pkg-*, build-package*), but for the chroots ($(CHROOTS)),
# which are made once and kept (debian/README.source).
clean:
	rm -rf $(BUILD) build-ci build-clang build-debug build-nore2 build-sanitize build-fuzz build-pkg-* \
	  build-unpacked build-unpacked.log
	for d in $(wildcard build-package*); do \
	  find $$d -mindepth 1 -maxdepth 1 ! -path $(CHROOTS) -exec rm -rf {} +; \
	  rmdir $$d 2>/dev/null || true; done

# One compile per core, and no more than one per GiB of available memory.
ifeq ($(origin JOBS),undefined)
JOBS := $(shell n=$$(nproc 2>/dev/null || echo 1); \
  m=$$(awk '/^MemAvailable:/ { print int($$2 / 1048576) }' /proc/meminfo 2>/dev/null); \
  [ -n "$$m" ] && [ "$$m" -lt "$$n" ] && n=$$m; [ "$$n" -ge 1 ] 2>/dev/null || n=1; echo $$n)
endif
# Most tests wait, on pipes, deadlines or an emulator, more than they
# compute: twice as many run at once as there are compile jobs.
TEST_JOBS = $$(( 2 * $(JOBS) ))
# Chosen when a build folder is first configured, after deps has run.
GENERATOR = $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

# Configures a new build folder, with the generator found now.  An existing
# one is left to CMake, which configures itself again when one of its
# inputs changes, unless CMAKE_FLAGS are given, which it then takes; a
# configure that changes nothing rewrites no file, so nothing is rebuilt.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS); \
	elif [ -n "$(strip $(CMAKE_FLAGS))" ]; then cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; fi

# The benchmark's tools are built only when asked for: by make bench, and
# by make lint, which reads their sources.
WITH_BENCH = @grep -q '^NUIT_BENCH:BOOL=ON' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DNUIT_BENCH=ON >/dev/null

# A folder configured before deps installed GoogleTest and RE2 has no tests:
# it is configured again, once, to find them.
configure-tests: configure
	@[ -f $(BUILD)/tests/CTestTestfile.cmake ] || cmake -S . -B $(BUILD) >/dev/null

# Setting up.  $(call install_missing,PACKAGES): installs those of the
# Debian packages that are missing, without their recommendations: with
# apt-get as root, through sudo otherwise, and where there is no sudo it
# prints the one line to run as root and stops.
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
APT := $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600
install_missing = missing=""; for p in $(1); do \
	  dpkg -s $$p:$(HOST_ARCH) >/dev/null 2>&1 || dpkg -s $$p >/dev/null 2>&1 || \
	  missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" != 0 ] && ! command -v sudo >/dev/null; then \
	    echo "missing:$$missing; as root, run:"; \
	    echo "  apt-get install --no-install-recommends$$missing"; exit 1; fi; \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(APT) install -y -qq --no-install-recommends $$missing; fi

# One list per purpose, and each deps-X installs its own: CI calls the
# targets, not apt-get.  debian/control's Build-Depends name the same
# packages as the build's and the suite's lists (tests/build_deps.sh).  What the build needs (make run); what building
# the suite adds, GoogleTest and RE2, its oracle; and what running it adds:
# strace for the injected faults, qemu-user for the emulated CPUs, readelf
# and nm for the hardening and link checks, groff and man for the manual
# page's, the zone files for the report's.  The fuzzers' runtime is the
# one of the suite's default clang.
BUILD_PACKAGES := cmake ninja-build g++
SUITE_BUILD_PACKAGES := pkgconf libre2-dev libgtest-dev libsimde-dev
SUITE_RUN_PACKAGES := strace groff-base man-db binutils tzdata
EMULATOR_PACKAGES := qemu-user
LINT_PACKAGES := clang-tidy clang-format cppcheck mandoc
FUZZ_PACKAGES := clang libclang-rt-dev
BENCH_PACKAGES := ripgrep ugrep gnuplot-nox llvm

deps-build:
	@$(call install_missing,$(BUILD_PACKAGES))

deps: deps-build
	@$(call install_missing,$(SUITE_BUILD_PACKAGES) $(SUITE_RUN_PACKAGES))
	@# Without qemu the tests on emulated CPUs are skipped, and say so.
	@$(call install_missing,$(EMULATOR_PACKAGES)) || \
	  echo "qemu-user is not installed: the tests on emulated CPUs will be skipped"

# lint reads the suite's sources, so it builds them, but runs nothing.
deps-lint: deps-build
	@$(call install_missing,$(SUITE_BUILD_PACKAGES) $(LINT_PACKAGES))

# The fuzzers link RE2, their oracle, and no test.
deps-fuzz: deps-build
	@$(call install_missing,pkgconf libre2-dev $(FUZZ_PACKAGES))

deps-bench: deps-build
	@$(call install_missing,$(BENCH_PACKAGES))

include tools/package.mk
