# Thin wrapper around CMake.  `make run` and `make test` also set up a fresh
# Debian machine: they install what the build needs when it is missing.
BUILD ?= build
CMAKE_FLAGS ?=
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure run test bench clean

all: configure
	cmake --build $(BUILD) --parallel

configure:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

deps:
	@missing=""; \
	pkg-config --exists re2 2>/dev/null || missing="$$missing libre2-dev"; \
	command -v cmake >/dev/null || missing="$$missing cmake"; \
	command -v ninja >/dev/null || missing="$$missing ninja-build"; \
	command -v pkg-config >/dev/null || missing="$$missing pkg-config"; \
	command -v g++ >/dev/null || missing="$$missing g++"; \
	[ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || [ -d /usr/src/googletest ] || missing="$$missing libgtest-dev"; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

run: deps all
	cd examples && ../$(BUILD)/nuit

test: deps all
	ctest --test-dir $(BUILD) --output-on-failure

bench: deps all
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
