# The README's two commands: `make run` and `make test`. Both set up a fresh Debian 12 machine:
# `make run` with what building and running the app need, `make test` with the test packages too.
BUILD ?= build
JOBS ?= $(shell nproc)
# Extra configure options on top of the release preset (CMakePresets.json).
CMAKE_FLAGS ?=

.PHONY: all deps test-deps configure build app test run clean

all: build

deps:
	scripts/install-deps

test-deps:
	scripts/install-deps --tests

configure: test-deps
	cmake --preset release -B $(BUILD) -DTARLO_TESTS=ON -DTARLO_BENCH=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The app alone: no test or benchmark is configured, so none of their packages is needed.
app: deps
	cmake --preset release -B $(BUILD) -DTARLO_TESTS=OFF -DTARLO_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# With a display the showcase opens in the app; without one it is rendered to images in the
# build folder, never over the tracked ones in examples/assets.
run: app
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		$(BUILD)/app/tarlo examples/showcase.tarlo.md; \
	else \
		$(BUILD)/app/tarlo render examples/showcase.tarlo.md -o $(BUILD)/showcase && \
		echo "No display: the showcase's images are in $(abspath $(BUILD))/showcase"; \
	fi

clean:
	rm -rf $(BUILD)
