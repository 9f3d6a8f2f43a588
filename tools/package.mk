# The Debian package's targets, included by the Makefile: the package
# built here or in a clean chroot of a suite, natively or cross-built
# (package), its tests as installed (autopkgtest), install and purge
# (piuparts), a suite's lintian (lintian) and a second build under
# Debian's variations (reprotest).  debian/README.source says how to use
# them.
.PHONY: package autopkgtest piuparts lintian reprotest deps-package deps-reprotest deps-chroot

# The tools each needs here: dpkg-buildpackage, what it takes as given
# (build-essential, which no Build-Depends names) and lintian for the
# host's build, which runs the suite too (deps); sbuild and mmdebstrap for
# the chroot builds, with ip, which trixie's sbuild runs to bring up the
# loopback device of its unshare mode; reprotest and what its variations
# use.
PACKAGE_PACKAGES := build-essential debhelper dpkg-dev lintian
CHROOT_PACKAGES := dpkg-dev sbuild mmdebstrap uidmap iproute2
REPROTEST_PACKAGES := reprotest disorderfs faketime diffoscope-minimal

deps-package: deps
	@$(call install_missing,$(PACKAGE_PACKAGES))

deps-reprotest: deps-package
	@$(call install_missing,$(REPROTEST_PACKAGES))

# The Debian package, built as Debian builds its own, from a copy of the
# sources in $(PKG)/nuit (in a git work tree, what git tracks and new
# files it does not ignore; in any other tree, such as an unpacked source
# package, everything but build output).  The .deb files, the source package, the .buildinfo and the
# .changes land in $(PKG).
#   make package             dpkg-buildpackage here, with this machine's
#                            build dependencies (deps-package)
#   make package CHROOT=1    sbuild in a clean chroot of this architecture
#   make package ARCH=arm64  the same, built with Debian's cross toolchain
#                            for another architecture, its tests under
#                            qemu-user in the chroot
# PROFILES names build profiles; DEB_BUILD_OPTIONS=nocheck
# skips the tests; NUIT_WERROR=ON makes warnings errors, as CI does.  A
# chroot build takes DIST (below).
PKG ?= build-package
PROFILES ?=
ARCH ?=
CHROOT ?=
CROSS := $(if $(filter-out $(HOST_ARCH),$(ARCH)),$(ARCH))
IN_CHROOT := $(if $(CROSS)$(CHROOT),yes)
# copy_sources DIR: at the top of a git work tree, what git tracks and new
# files it does not ignore; in any other tree (an unpacked source package,
# even one inside another work tree), the tree less what the builds here and
# dpkg-buildpackage leave in it (build*/, debian/build and debhelper's
# files).  A tree without the project's top files is refused.
copy_excludes := --anchored --exclude=./.git --exclude='./build*' --exclude=./debian/build \
	--exclude=./debian/.debhelper --exclude=./debian/nuit --exclude=./debian/files \
	--exclude='./debian/*.substvars' --exclude=./debian/debhelper-build-stamp \
	--exclude='./$(notdir $(abspath $(PKG)))'
copy_sources = rm -rf $(1) && mkdir -p $(1) && \
	for f in CMakeLists.txt Makefile debian/changelog debian/control debian/rules; do \
	  [ -f "$$f" ] || { echo "$(CURDIR) is no nuit source tree: it has no $$f"; exit 1; }; done && \
	if [ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$$(pwd -P)" ]; then \
	  git ls-files -z --cached --others --exclude-standard | \
	    xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' _ | \
	    tar -c --null --no-recursion -T - | tar -x -C $(1); \
	else \
	  echo "$(CURDIR) is no git work tree's top: copying all of it but build output"; \
	  tar -c $(copy_excludes) . | tar -x -C $(1); \
	fi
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
