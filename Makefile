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
# Most tests wait, on pipes, deadlines or an emulator, more than they
# compute: twice as many run at once as there are compile jobs.
TEST_JOBS = $$(( 2 * $(JOBS) ))
# Chosen when a build folder is first configured, after deps has run.
GENERATOR = $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

FUZZ_SECONDS ?= 60

PREFIX ?= /usr/local

.PHONY: all deps deps-build deps-lint deps-fuzz deps-bench deps-package deps-reprotest deps-chroot configure configure-tests lintian run test bench test-sanitize \
        fuzz lint format install package autopkgtest piuparts reprotest clean

all: configure
	cmake --build $(BUILD) --parallel $(JOBS)

# Configures a new build folder, with the generator found now.  An existing
# one is left to CMake, which configures itself again when one of its
# inputs changes, unless CMAKE_FLAGS are given, which it then takes; a
# configure that changes nothing rewrites no file, so nothing is rebuilt.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS); \
	elif [ -n "$(strip $(CMAKE_FLAGS))" ]; then cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; fi

# A folder configured before deps installed GoogleTest and RE2 has no tests:
# it is configured again, once, to find them.
configure-tests: configure
	@[ -f $(BUILD)/tests/CTestTestfile.cmake ] || cmake -S . -B $(BUILD) >/dev/null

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

# One list per purpose; each target installs its own, and CI calls the
# targets, not apt-get.  What the build needs (make run), then what the
# suite adds (make test): readelf and nm for the hardening and link checks,
# groff and man for the manual page's.
BUILD_PACKAGES := cmake ninja-build g++
TEST_PACKAGES := pkgconf libre2-dev libgtest-dev strace groff-base man-db binutils tzdata
LINT_PACKAGES := clang-tidy clang-format cppcheck
FUZZ_PACKAGES := clang libclang-rt-14-dev
BENCH_PACKAGES := ripgrep ugrep gnuplot-nox
PACKAGE_PACKAGES := debhelper dpkg-dev lintian
CHROOT_PACKAGES := dpkg-dev sbuild mmdebstrap uidmap
REPROTEST_PACKAGES := reprotest disorderfs faketime diffoscope-minimal

deps-build:
	@$(call install_missing,$(BUILD_PACKAGES))

deps: deps-build
	@$(call install_missing,$(TEST_PACKAGES))
	@# Without qemu the tests on emulated CPUs are skipped, and say so.
	@$(call install_missing,qemu-user) || \
	  echo "qemu-user is not installed: the tests on emulated CPUs will be skipped"

# deps-X installs what target X needs beyond deps (beyond deps-build for
# the benchmark, which runs no test).
deps-lint: deps
	@$(call install_missing,$(LINT_PACKAGES))

deps-fuzz: deps
	@$(call install_missing,$(FUZZ_PACKAGES))

deps-bench: deps-build
	@$(call install_missing,$(BENCH_PACKAGES))

deps-package: deps
	@$(call install_missing,$(PACKAGE_PACKAGES))

deps-reprotest: deps-package
	@$(call install_missing,$(REPROTEST_PACKAGES))

# Each runs deps to its end before it configures: a parallel make cannot
# start cmake while apt-get is still installing.
run: deps-build
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) --parallel $(JOBS) --target nuit
	cd examples && $(abspath $(BUILD))/nuit

test: deps
	@$(MAKE) --no-print-directory configure-tests
	cmake --build $(BUILD) --parallel $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error --parallel $(TEST_JOBS)

bench: deps-bench
	@$(MAKE) --no-print-directory all
	bench/run.sh $(BUILD)

# The whole suite again under AddressSanitizer and UBSan, in its own folder.
test-sanitize: deps
	@[ -f build-sanitize/CMakeCache.txt ] || cmake -S . -B build-sanitize $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=Debug -DNUIT_SANITIZE=ON -DNUIT_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-sanitize --parallel $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure --no-tests=error --parallel $(TEST_JOBS)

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
lint: deps-lint
	@$(MAKE) --no-print-directory configure-tests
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

# The Debian package, built as Debian builds its own, from a copy of the
# sources in $(PKG)/nuit (what git tracks, and new files it does not
# ignore).  The .deb files, the source package, the .buildinfo and the
# .changes land in $(PKG).
#   make package             dpkg-buildpackage here, with this machine's
#                            build dependencies (deps-package)
#   make package CHROOT=1    sbuild in a clean chroot of this architecture
#   make package ARCH=arm64  the same, built with Debian's cross toolchain
#                            for another architecture, its tests under
#                            qemu-user in the chroot
# PROFILES=pkg.nuit.dynamic links dynamically; DEB_BUILD_OPTIONS=nocheck
# skips the tests; NUIT_WERROR=ON makes warnings errors, as CI does.  A
# chroot build takes DIST (below).
PKG ?= build-package
PROFILES ?=
ARCH ?=
CHROOT ?=
CROSS := $(if $(filter-out $(HOST_ARCH),$(ARCH)),$(ARCH))
IN_CHROOT := $(if $(CROSS)$(CHROOT),yes)
# copy_sources DIR: what git tracks, and new files it does not ignore.
copy_sources = rm -rf $(1) && mkdir -p $(1) && \
	git ls-files -z --cached --others --exclude-standard | \
	  xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' _ | \
	  tar -c --null --no-recursion -T - | tar -x -C $(1)
# What a build leaves in $(PKG), and nothing else there (CHROOTS may be).
clean_package = rm -rf $(PKG)/nuit $(PKG)/nuit_* $(PKG)/nuit-* $(PKG)/sbuild.conf $(PKG)/archive-state

# The chroots: a suite as Debian's build daemons have it (mmdebstrap's
# buildd variant), for sbuild and autopkgtest, and its minimal base for
# piuparts.  DIST chooses the suite, unstable, trixie or bookworm; the
# changelog's distribution, unstable, by default.  Each is made once and
# kept: sbuild, autopkgtest and piuparts bring their copy up to date from
# the mirror as they start.  No foreign architecture, package, hold or
# lasting edit of /etc reaches this machine: a cross build's toolchain and
# libraries go into a throwaway copy of the chroot, and tools/subids gives
# root the subordinate ids of the unshare modes for the run alone.  Only
# the Debian packages of the tools themselves are installed here.
# A suite's chroots take its main archive and its updates (unstable has
# none), and not the security archive: it builds each architecture in
# turn, and until it has built one, that one's C library lags the build
# machine's, which a cross build needs at the same version (Multi-Arch:
# same).  A point release publishes every architecture at once.
# An archive whose Release has expired (a mirror that no longer follows
# it) is refused unless EXPIRED names it (EXPIRED=unstable); the chroot then
# lets apt take it, and every target that uses it says so, with the dates.
ifeq ($(origin DIST),undefined)
DIST := $(shell awk 'NR == 1 { sub(/;.*/, ""); print $$NF; exit }' debian/changelog 2>/dev/null)
endif
ARCHIVES := $(DIST) $(if $(filter unstable sid,$(DIST)),,$(DIST)-updates)
EXPIRED ?=
MIRROR ?= http://deb.debian.org/debian
CHROOTS ?= build-package/chroots
BUILDD_TARBALL := $(CHROOTS)/$(DIST)-$(HOST_ARCH)-buildd.tar
MINBASE_TARBALL := $(CHROOTS)/$(DIST)-$(HOST_ARCH)-minbase.tar.gz
SUBIDS := $(abspath tools/subids)
# Fails on an expired archive that EXPIRED does not name; sets $$state.
check_release = state=$$(tools/suite-release $(MIRROR) "$(EXPIRED)" $(ARCHIVES))
mmdebstrap = mkdir -p $(CHROOTS) && $(check_release) && \
	if [ "$$state" = expired ]; then set -- --aptopt='Acquire::Check-Valid-Until "false"'; \
	else set --; fi && \
	$(SUBIDS) mmdebstrap "$$@" --variant=$(1) --skip=output/mknod $(DIST) $(2).part$(suffix $(2)) \
	  $(foreach a,$(ARCHIVES),"deb $(MIRROR) $(a) main") && \
	  mv $(2).part$(suffix $(2)) $(2)
# sbuild's cross resolver runs apt's external solver, /usr/lib/apt/solvers/apt:
# the chroot's own, from apt-utils, or else the host's, copied in, which
# fails in a suite whose libapt-pkg is not the host's.
$(BUILDD_TARBALL): | deps-chroot
	$(call mmdebstrap,buildd --include=apt-utils,$@)
$(MINBASE_TARBALL): | deps-chroot
	$(call mmdebstrap,minbase,$@)

# What the chroot builds need here: the tools, and dpkg-source for the
# source package they build from.
deps-chroot:
	@$(call install_missing,$(CHROOT_PACKAGES))

# A cross build runs its tests (sbuild would add nocheck to its options and
# profiles otherwise); the profiles nocheck asks for follow
# DEB_BUILD_OPTIONS, as on the host.  sbuild passes no variable of the
# project's into the build but those its configuration names.
comma := ,
empty :=
space := $(empty) $(empty)
sbuild_profiles = $(subst $(space),$(comma),$(strip $(if $(CROSS),cross) \
	$(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),nocheck) $(subst $(comma), ,$(PROFILES))))
# Debian's cross toolchains come as crossbuild-essential-ARCH, which sbuild
# installs; an architecture without one (loong64, in unstable) names its
# compilers here.
cross_compilers_loong64 := gcc-loongarch64-linux-gnu:native g++-loongarch64-linux-gnu:native \
	dpkg-cross:native
sbuild_conf = { $(if $(NUIT_WERROR),printf '$$build_environment = { NUIT_WERROR => "%s" };\n' \
	  '$(NUIT_WERROR)';) \
	$(if $(cross_compilers_$(CROSS)),printf '$$crossbuild_core_depends = { %s => [%s] };\n' \
	  '$(CROSS)' "$(foreach p,$(cross_compilers_$(CROSS)),'$(p)',)";) \
	echo '1;'; } > sbuild.conf
# The build and its tests take JOBS, as on the host, unless
# DEB_BUILD_OPTIONS names a parallel= of its own.
sbuild_options = $(strip $(DEB_BUILD_OPTIONS) \
	$(if $(filter parallel=%,$(DEB_BUILD_OPTIONS)),,parallel=$(JOBS)) \
	$(if $(CROSS),crossbuildcanrunhostbinaries))
sbuild_build = cd $(PKG) && dpkg-source --build nuit >/dev/null && $(sbuild_conf) && \
	DEB_BUILD_OPTIONS="$(sbuild_options)" SBUILD_CONFIG=$$PWD/sbuild.conf $(SUBIDS) sbuild --chroot-mode=unshare \
	  --chroot=$(abspath $(BUILDD_TARBALL)) \
	  --dist=$$(dpkg-parsechangelog -l nuit/debian/changelog -S Distribution) \
	  $(if $(CROSS),--host=$(CROSS)) \
	  $(if $(sbuild_profiles),--profiles=$(sbuild_profiles)) \
	  --no-run-lintian --no-run-piuparts --no-run-autopkgtest nuit_*.dsc || \
	  { log=$$(ls nuit_*_$(or $(CROSS),$(HOST_ARCH)).build); tail -n 200 $$log; \
	    $(abspath tools/archive-state) $$log > archive-state || rm -f archive-state; exit 1; }
host_build = cd $(PKG)/nuit && dpkg-buildpackage -us -uc $(if $(PROFILES),--build-profiles=$(PROFILES))

ifeq ($(IN_CHROOT),yes)
package: deps-chroot $(BUILDD_TARBALL)
else
package: deps-package
endif
	$(clean_package)
	$(if $(IN_CHROOT),@$(check_release))
	$(call copy_sources,$(PKG)/nuit)
	$(if $(IN_CHROOT),$(sbuild_build),$(host_build))
	@ls -1 $(PKG)/*.deb $(PKG)/*.buildinfo $(PKG)/*.changes

# Debian's autopkgtest on the package in $(PKG), in a throwaway testbed
# unpacked from the buildd chroot (the unshare virtualisation server): it
# installs the .deb there and runs debian/tests, the installed nuit as a
# user gets it, and the project's program tests against /usr/bin/nuit.
# The testbed is brought up to date first; autopkgtest's own --apt-upgrade
# would do it, but its `tee /proc/self/fd/2` truncates the log file that
# standard error is redirected to.
autopkgtest: deps-chroot $(BUILDD_TARBALL)
	@$(call install_missing,autopkgtest)
	@$(check_release)
	$(SUBIDS) autopkgtest --setup-commands='apt-get update -q && apt-get dist-upgrade -y -q' \
	  $(PKG)/nuit_*_$(HOST_ARCH).deb $(PKG)/nuit_*.dsc \
	  -- unshare --tarball $(abspath $(BUILDD_TARBALL))

# Debian's piuparts on the package in $(PKG): installed into a minimal
# chroot of DIST, removed and purged, and nothing of it may be left.  It
# runs as root (chroot(2)), and writes the chroot's sources itself.
# For trixie's and unstable's debconf: its temporary folder is left behind
# in the chroot once apt has run there (nuit asks no debconf question and
# has no maintainer script).
piuparts_ignore_trixie := --ignore=/var/cache/debconf/tmp.ci/
piuparts_ignore_unstable := $(piuparts_ignore_trixie)
piuparts: deps-chroot $(MINBASE_TARBALL)
	@$(call install_missing,piuparts)
	$(check_release) && \
	$(SUDO) piuparts --basetgz=$(abspath $(MINBASE_TARBALL)) --distribution=$(DIST) \
	  $$([ "$$state" = expired ] && echo --no-check-valid-until) \
	  $(piuparts_ignore_$(DIST)) \
	  --mirror="$(MIRROR) main" $(PKG)/nuit_*_$(HOST_ARCH).deb

# The suite's own lintian on the packages in the folders LINTED ($(PKG) by
# default, or a list: one run for a suite's every architecture), in a
# throwaway chroot of DIST made afresh with lintian in it; any error or
# warning fails.
LINTED ?= $(PKG)
lintian_args := --info --pedantic --fail-on error,warning
lintian: deps-chroot
	@$(check_release) && \
	if [ "$$state" = expired ]; then set -- --aptopt='Acquire::Check-Valid-Until "false"'; \
	else set --; fi && \
	$(SUBIDS) mmdebstrap "$$@" --variant=apt --include=lintian --skip=output/mknod \
	  --customize-hook='mkdir "$$1/pkg"' \
	  $(foreach d,$(LINTED),--customize-hook='copy-in $(wildcard $(d)/nuit*.changes $(d)/nuit*.deb $(d)/nuit*.dsc $(d)/nuit*.tar.* $(d)/nuit*.buildinfo) /pkg') \
	  --customize-hook='chroot "$$1" sh -c "cd /pkg && lintian --version && lintian $(lintian_args) *.changes *.dsc"' \
	  $(DIST) /dev/null $(foreach a,$(ARCHIVES),"deb $(MIRROR) $(a) main")

# Debian's reprotest: the package built twice, the second time in another
# folder, zone, locale, umask, time (faketime), CPU count, kernel name and
# order of directory entries (disorderfs), and the .deb files compared.
# The tests are left out: they are the same in both builds.
reprotest: deps-reprotest
	$(call copy_sources,$(PKG)-reprotest/nuit)
	cd $(PKG)-reprotest/nuit && reprotest --verbosity 1 --variations=+all,-user_group,-domain_host \
	  -c 'DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage --no-sign -b' . '../*.deb' -- null

# Every folder the targets here and CI make: the build, sanitizer, fuzz and
# package folders (build-ci, build-pkg-*, build-package*), and CI's logs.
clean:
	rm -rf $(BUILD) build-ci build-nore2 build-sanitize build-fuzz $(PKG) $(PKG)-reprotest \
	  build-package* build-pkg-*
