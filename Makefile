# Thin wrapper around CMake.  `make run` and `make test` also set up a fresh
# Debian machine: `make run` installs what the build needs when it is
# missing, `make test` what the suite adds, and only then do they
# configure, so that a first build already finds Ninja.
BUILD ?= build
CMAKE_FLAGS ?=
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
APT := $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600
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

.PHONY: all deps deps-build deps-fuzz deps-package deps-cross configure run test bench test-sanitize fuzz lint format \
        install package autopkgtest reprotest clean

all: configure
	cmake --build $(BUILD) --parallel $(JOBS)

# Configures a new build folder with the generator found now; an existing
# one is configured again, with any CMAKE_FLAGS given, so that what deps has
# installed since (GoogleTest, say) is found.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS); \
	else cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; fi

# $(call install_missing,PACKAGES): installs those of the Debian packages
# that are missing, without their recommendations: with apt-get as root,
# through sudo otherwise, and where there is no sudo it prints the one line
# to run as root and stops.
install_missing = missing=""; for p in $(1); do \
	  dpkg -s $$p:$(HOST_ARCH) >/dev/null 2>&1 || dpkg -s $$p >/dev/null 2>&1 || \
	  missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" != 0 ] && ! command -v sudo >/dev/null; then \
	    echo "missing:$$missing; as root, run:"; \
	    echo "  apt-get install --no-install-recommends$$missing"; exit 1; fi; \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(APT) install -y -qq --no-install-recommends $$missing; fi

# What the build needs (make run), then what the suite adds (make test).
BUILD_PACKAGES := cmake ninja-build g++
TEST_PACKAGES := pkg-config libre2-dev libgtest-dev strace groff-base tzdata
deps-build:
	@$(call install_missing,$(BUILD_PACKAGES))

deps: deps-build
	@$(call install_missing,$(TEST_PACKAGES))
	@# Without qemu the tests on emulated CPUs are skipped, and say so.
	@$(call install_missing,qemu-user) || \
	  echo "qemu-user is not installed: the tests on emulated CPUs will be skipped"

# deps-X installs what target X needs beyond deps.
deps-fuzz: deps
	@$(call install_missing,clang libclang-rt-14-dev)

deps-package: deps
	@$(call install_missing,debhelper dpkg-dev lintian)

# ARCH=arm64 (or any Debian architecture name) cross-builds the package with
# Debian's cross toolchain, its tests under qemu-user, which a cross build
# cannot skip as deps may (strace comes with deps).  The build
# dependencies come through multiarch, with the foreign C library at the
# host's version exactly: the two are Multi-Arch: same, and apt-get build-dep
# would otherwise upgrade the host's own C library to match the newest
# foreign one.  libc6 is held for the build-dep, so that it fails instead.
ARCH ?=
CROSS := $(if $(filter-out $(HOST_ARCH),$(ARCH)),$(ARCH))
deps-cross: deps-package
ifneq ($(CROSS),)
	@dpkg --print-foreign-architectures | grep -qx '$(CROSS)' || \
	  { echo "adding the architecture $(CROSS) to dpkg"; $(SUDO) dpkg --add-architecture $(CROSS); }
	$(SUDO) apt-get update -qq
	v=$$(dpkg-query -W -f '$${Version}' libc6:$(HOST_ARCH)) && \
	  $(APT) install -y -qq --no-install-recommends crossbuild-essential-$(CROSS) \
	    $(if $(filter i386,$(CROSS)),,qemu-user) "libc6:$(CROSS)=$$v"
endif

# The build dependencies of the copy in $(PKG)/nuit, for the architecture
# ARCH, with libc6 held (see deps-cross).
build_deps_cross = held=$$(apt-mark showhold libc6 libc6:$(CROSS)); \
	$(SUDO) apt-mark hold libc6 libc6:$(CROSS) >/dev/null; \
	(cd $(PKG)/nuit && $(APT) build-dep -y -qq -a $(CROSS) ./); rc=$$?; \
	for p in libc6 libc6:$(CROSS); do \
	  printf '%s\n' "$$held" | grep -qx "$$p" || $(SUDO) apt-mark unhold $$p >/dev/null; done; \
	exit $$rc

# Each runs deps to its end before it configures: a parallel make cannot
# start cmake while apt-get is still installing.
run: deps-build
	$(MAKE) all
	cd examples && $(abspath $(BUILD))/nuit

test: deps
	$(MAKE) all
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error

bench: deps-build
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
# dynamically; DEB_BUILD_OPTIONS=nocheck skips the tests; ARCH=arm64 builds
# for another architecture (see deps-cross); NUIT_WERROR=ON makes warnings
# errors, as CI does.
PKG ?= build-package
PROFILES ?=
# copy_sources DIR: what git tracks, and new files it does not ignore.
copy_sources = rm -rf $(1) && mkdir -p $(1) && \
	git ls-files -z --cached --others --exclude-standard | \
	  xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' _ | \
	  tar -c --null --no-recursion -T - | tar -x -C $(1)
package: deps-cross
	rm -rf $(PKG)
	$(call copy_sources,$(PKG)/nuit)
	$(if $(CROSS),@$(build_deps_cross))
	cd $(PKG)/nuit && \
	  $(if $(CROSS),DEB_BUILD_OPTIONS="$${DEB_BUILD_OPTIONS:+$$DEB_BUILD_OPTIONS }crossbuildcanrunhostbinaries") \
	  dpkg-buildpackage -us -uc $(if $(CROSS),-a $(CROSS)) \
	  $(if $(PROFILES),--build-profiles=$(PROFILES))
	@ls -1 $(PKG)/*.deb $(PKG)/*.buildinfo $(PKG)/*.changes

# Debian's autopkgtest on the package in $(PKG), on this machine (the null
# virtualisation server): it installs the .deb and runs debian/tests, the
# installed nuit from PATH as a user gets it.
autopkgtest: deps-package
	@$(call install_missing,autopkgtest)
	autopkgtest $(PKG)/nuit_*_$(HOST_ARCH).deb $(PKG)/nuit_*.dsc -- null

# Debian's reprotest: the package built twice, the second time in another
# folder, zone, locale, umask, time (faketime), CPU count, kernel name and
# order of directory entries (disorderfs), and the .deb files compared.
# The tests are left out: they are the same in both builds.
reprotest: deps-package
	@$(call install_missing,reprotest disorderfs faketime diffoscope-minimal)
	$(call copy_sources,$(PKG)-reprotest/nuit)
	cd $(PKG)-reprotest/nuit && reprotest --verbosity 1 --variations=+all,-user_group,-domain_host \
	  -c 'DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage --no-sign -b' . '../*.deb' -- null

# Every folder the targets here and CI make: the build, sanitizer, fuzz and
# package folders (build-ci, build-pkg-*, build-package*), and CI's logs.
clean:
	rm -rf $(BUILD) build-ci build-nore2 build-sanitize build-fuzz $(PKG) $(PKG)-reprotest \
	  build-package* build-pkg-*
