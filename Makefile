# Thin wrapper over CMake. `make run` and `make test` are all most people need.

SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DDASHBOARD_SANITIZE=ON
else
BUILD_DIR ?= build
endif
ifneq ($(CI),)
CMAKE_FLAGS += -DDASHBOARD_WERROR=ON
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test screenshot bench clean

all: build

deps:
	@sh scripts/deps.sh

configure:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps build
	@sh scripts/run.sh $(BUILD_DIR)/dashboard

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Renders the window at fixed readings for the README, without a display.
screenshot: deps build
	@mkdir -p docs
	XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-$(CURDIR)/$(BUILD_DIR)/tests/runtime} \
		$(BUILD_DIR)/tests/dashboard_screenshot docs/dashboard.png

# Figures, not pass or fail; takes some minutes (see docs/performance.md).
bench: deps build
	@sh scripts/deps.sh valgrind
	$(BUILD_DIR)/bench/bench_runner $(BUILD_DIR) $(if $(BENCH_BASELINE),--baseline $(BENCH_BASELINE))

clean:
	rm -rf build build-sanitize
