# Thin wrapper around CMake.  `make run` and `make test` also set up a fresh
# Debian machine: they install what the build needs when it is missing, and
# only then configure, so that a first build already finds Ninja.
BUILD ?= build
CMAKE_FLAGS ?=
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
APT := DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get
# One compile per core, and no more than one per GiB of available memory.
ifeq ($(origin JOBS),undefined)
JOBS := $(shell n=$$(nproc 2>/dev/null || echo 1); \
  m=$$(awk '/^MemAvailable:/ { print int($$2 / 1048576) }' /proc/meminfo 2>/dev/null); \
  [ -n "$$m" ] && [ "$$m" -lt "$$n" ] && n=$$m; [ "$$n" -ge 1 ] 2>/dev/null || n=1; echo $$n)
endif
# Chosen when a build folder is first configured, after deps has run.
GENERATOR = $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

FUZZ_SECONDS ?= 60

PREFIX ?= /usr/local

.PHONY: all deps deps-fuzz deps-package configure run test bench test-sanitize fuzz lint format \
        install package reprotest clean

all: configure
	cmake --build $(BUILD) --parallel $(JOBS)

# Configures a new build folder with the generator found now; an existing
# one is configured again, with any CMAKE_FLAGS given, so that what deps has
# installed since (GoogleTest, say) is found.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS); \
	else cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; fi

deps:
	@missing=""; \
	pkg-config --exists re2 2>/dev/null || missing="$$missing libre2-dev"; \
	command -v cmake >/dev/null || missing="$$missing cmake"; \
	command -v ninja >/dev/null || missing="$$missing ninja-build"; \
	command -v pkg-config >/dev/null || missing="$$missing pkg-config"; \
	command -v g++ >/dev/null || missing="$$missing g++"; \
	command -v strace >/dev/null || missing="$$missing strace"; \
	command -v groff >/dev/null || missing="$$missing groff-base"; \
	[ -f /usr/share/zoneinfo/Asia/Kathmandu ] || missing="$$missing tzdata"; \
	[ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || [ -d /usr/src/googletest ] || missing="$$missing libgtest-dev"; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(APT) install -y -qq $$missing; \
	fi
	@# Without qemu the tests on emulated CPUs are skipped, and say so.
	@command -v qemu-x86_64 >/dev/null || { echo "installing: qemu-user"; \
	  $(APT) install -y -qq qemu-user || \
	  { $(SUDO) apt-get update -qq && $(APT) install -y -qq qemu-user; } || \
	  echo "qemu-user could not be installed: the tests on emulated CPUs will be skipped"; }

# install_missing PACKAGES: installs those of the Debian packages that are
# not installed, without their recommendations.
install_missing = missing=""; for p in $(1); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(APT) install -y -qq --no-install-recommends $$missing; fi

# deps-X installs what target X needs beyond deps.
deps-fuzz: deps
	@$(call install_missing,clang libclang-rt-14-dev)

deps-package: deps
	@$(call install_missing,debhelper dpkg-dev lintian)

# Each runs deps to its end before it configures: a parallel make cannot
# start cmake while apt-get is still installing.
run: deps
	$(MAKE) all
	cd examples && ../$(BUILD)/nuit

test: deps
	$(MAKE) all
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error

bench: deps
	$(MAKE) all
	bench/run.sh $(BUILD)

# The whole suite again under AddressSanitizer and UBSan, in its own folder.
test-sanitize: deps
	@[ -f build-sanitize/CMakeCache.txt ] || cmake -S . -B build-sanitize $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=Debug -DNUIT_SANITIZE=ON -DNUIT_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-sanitize --parallel $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure --no-tests=error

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
# one file per job.  cppcheck's suppressions: useStlAlgorithm is a matter of
# taste, not a finding; and it does not see gtest parameters read through
# GetParam(), so their members look unused.  The fuzz harnesses build with clang only, in build-fuzz,
# so clang-tidy reads them from there when that build exists.
SOURCES := $(wildcard src/*.cpp src/*.h tests/*.cpp tests/*.h fuzz/*.cpp bench/*.cpp bench/*.c)
lint: configure
	cmake --build $(BUILD) --parallel $(JOBS)
	printf '%s\n' $(wildcard src/*.cpp tests/*.cpp bench/*.cpp) | \
	  xargs -P $(JOBS) -n 1 clang-tidy -p $(BUILD) --quiet
	if [ -f build-fuzz/compile_commands.json ]; then \
	  printf '%s\n' $(wildcard fuzz/*.cpp) | xargs -P $(JOBS) -n 1 clang-tidy -p build-fuzz --quiet; fi
	cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	  --inline-suppr --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
	  --suppress='unusedStructMember:tests/*' --library=googletest --library=posix \
	  --std=c++20 --language=c++ -I src -I tests src tests fuzz bench
	clang-format --dry-run -Werror $(SOURCES)

format:
	clang-format -i $(SOURCES)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, built as Debian builds its own: dpkg-buildpackage on a
# copy of the sources (what git tracks, and new files it does not ignore),
# in $(PKG)/nuit.  The .deb files, the source package, the .buildinfo and
# the .changes land in $(PKG).  PROFILES=pkg.nuit.dynamic links
# dynamically; DEB_BUILD_OPTIONS=nocheck skips the tests.
PKG ?= build-package
PROFILES ?=
# copy_sources DIR: what git tracks, and new files it does not ignore.
copy_sources = rm -rf $(1) && mkdir -p $(1) && \
	git ls-files -z --cached --others --exclude-standard | \
	  xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' _ | \
	  tar -c --null --no-recursion -T - | tar -x -C $(1)
package: deps-package
	rm -rf $(PKG)
	$(call copy_sources,$(PKG)/nuit)
	cd $(PKG)/nuit && dpkg-buildpackage -us -uc $(if $(PROFILES),--build-profiles=$(PROFILES))
	@ls -1 $(PKG)/*.deb $(PKG)/*.buildinfo $(PKG)/*.changes

# Debian's reprotest: the package built twice, the second time in another
# folder, zone, locale, umask, time (faketime), CPU count, kernel name and
# order of directory entries (disorderfs), and the .deb files compared.
# The tests are left out: they are the same in both builds.
reprotest: deps-package
	@$(call install_missing,reprotest disorderfs faketime diffoscope-minimal)
	$(call copy_sources,$(PKG)-reprotest/nuit)
	cd $(PKG)-reprotest/nuit && reprotest --verbosity 1 --variations=+all,-user_group,-domain_host \
	  -c 'DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage --no-sign -b' . '../*.deb' -- null

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz $(PKG) $(PKG)-reprotest
