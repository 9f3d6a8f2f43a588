# Thin wrapper around CMake.  `make run` and `make test` also set up a fresh
# Debian machine: they install what the build needs when it is missing.
BUILD ?= build
CMAKE_FLAGS ?=
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

FUZZ_SECONDS ?= 60

PREFIX ?= /usr/local

.PHONY: all deps configure run test bench test-sanitize fuzz lint format install package clean

all: configure
	cmake --build $(BUILD) --parallel

# Configures once; CMAKE_FLAGS given later are applied to the existing build.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS); \
	elif [ -n "$(CMAKE_FLAGS)" ]; then cmake -S . -B $(BUILD) $(CMAKE_FLAGS); fi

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
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
	@# Without qemu the tests on emulated CPUs are skipped, and say so.
	@command -v qemu-x86_64 >/dev/null || { echo "installing: qemu-user"; \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq qemu-user || \
	  { $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq qemu-user; } || \
	  echo "qemu-user could not be installed: the tests on emulated CPUs will be skipped"; }

run: deps all
	cd examples && ../$(BUILD)/nuit

test: deps all
	ctest --test-dir $(BUILD) --output-on-failure

bench: deps all
	bench/run.sh $(BUILD)

# The whole suite again under AddressSanitizer and UBSan, in its own folder.
test-sanitize: deps
	@[ -f build-sanitize/CMakeCache.txt ] || cmake -S . -B build-sanitize $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=Debug -DNUIT_SANITIZE=ON -DNUIT_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-sanitize --parallel
	ctest --test-dir build-sanitize --output-on-failure

# Both fuzzers for FUZZ_SECONDS each, from the committed seeds; new inputs
# collect in build-fuzz/corpus-*, findings in build-fuzz/crash-*.
fuzz: deps
	@[ -f build-fuzz/CMakeCache.txt ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUIT_FUZZ=ON -DNUIT_TESTS=OFF -DNUIT_BENCH=OFF
	cmake --build build-fuzz --parallel
	for h in reader finder; do \
	  mkdir -p build-fuzz/corpus-$$h && \
	  build-fuzz/fuzz/fuzz_$$h -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -artifact_prefix=build-fuzz/ -print_final_stats=1 \
	    build-fuzz/corpus-$$h fuzz/corpus/$$h || exit 1; \
	done

# Static analysis and formatting, with no findings allowed.  cppcheck's
# suppressions: useStlAlgorithm is a matter of taste, not a finding; and it
# does not see gtest parameters read through GetParam(), so their members
# look unused.  The fuzz harnesses build with clang only, in build-fuzz,
# so clang-tidy reads them from there when that build exists.
SOURCES := $(wildcard src/*.cpp src/*.h tests/*.cpp tests/*.h fuzz/*.cpp bench/*.cpp bench/*.c)
lint: configure
	cmake --build $(BUILD) --parallel
	clang-tidy -p $(BUILD) --quiet $(wildcard src/*.cpp tests/*.cpp bench/*.cpp)
	if [ -f build-fuzz/compile_commands.json ]; then \
	  clang-tidy -p build-fuzz --quiet $(wildcard fuzz/*.cpp); fi
	cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	  --inline-suppr --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
	  --suppress='unusedStructMember:tests/*' --library=googletest --library=posix \
	  --std=c++20 --language=c++ -I src -I tests src tests fuzz bench
	clang-format --dry-run -Werror $(SOURCES)

format:
	clang-format -i $(SOURCES)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the build, in $(BUILD)/.
package: all
	cmake --build $(BUILD) --target deb

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
