# The README's two commands: `make run` and `make test`. Both set up a fresh Debian 12 machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARLO_WERROR=ON

.PHONY: all deps configure build test run clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# With a display the showcase opens in the app; without one it is rendered to images.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		$(BUILD)/app/tarlo examples/showcase.tarlo.md; \
	else \
		$(BUILD)/app/tarlo render examples/showcase.tarlo.md -o examples/assets; \
	fi

clean:
	rm -rf $(BUILD)
