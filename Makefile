# Thin wrapper over CMake. `make run` and `make test` are all most people need.

SANITIZE ?= 0
# QT=6 builds the same source on Qt 6, in folders of its own beside Qt 5's
# (build-qt6, build-sanitize-qt6, build-trixie-qt6, build-arm64-qt6); Qt 5
# is the default.
QT ?=
ifneq ($(QT),)
QT_SUFFIX = $(if $(filter 5,$(QT)),,-qt$(QT))
CMAKE_FLAGS += -DDASHBOARD_QT_MAJOR=$(QT)
endif
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize$(QT_SUFFIX)
CMAKE_FLAGS += -DDASHBOARD_SANITIZE=ON -DDASHBOARD_BENCH=OFF
else
BUILD_DIR ?= build$(QT_SUFFIX)
endif
ifneq ($(CI),)
CMAKE_FLAGS += -DDASHBOARD_WERROR=ON
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# CI packages the very folders that it built and tested (make deb-tested),
# so those are built with Debian's own flags; a developer's are not unless
# asked (DEBIAN_FLAGS=ON). The sanitized build never is.
DEBIAN_FLAGS ?= $(if $(CI),ON,OFF)
PACKAGED_FLAGS = -DDASHBOARD_DEBIAN_FLAGS=$(DEBIAN_FLAGS)
ifeq ($(SANITIZE),1)
BUILD_FLAGS = $(CMAKE_FLAGS)
else
BUILD_FLAGS = $(CMAKE_FLAGS) $(PACKAGED_FLAGS)
endif

ARM64_DIR ?= build-arm64$(QT_SUFFIX)
TRIXIE_DIR ?= build-trixie$(QT_SUFFIX)
DEB_DIR ?= build-deb
BOARD_TRIXIE_DIR ?= build-board-trixie$(QT_SUFFIX)
# One trixie root file system, a cache, serves the trixie build and tests,
# the board's cross-build and the trixie packages; point it elsewhere to
# keep it longer. Each adds the packages it lacks.
BOARD_TRIXIE_ROOT ?= build-board-trixie/rootfs
TRIXIE_ROOT ?= $(BOARD_TRIXIE_ROOT)
DEB_TRIXIE_ROOT ?= $(BOARD_TRIXIE_ROOT)
# piuparts' minimal systems, one per release and architecture, remade after
# a week. arm64 runs under qemu-user: about 7 min to make each system and 6
# per run, so it is asked for (PIUPARTS_ARCHES="amd64 arm64"). After them,
# trixie's two packages take each other's place (package-switch.sh).
PIUPARTS_CACHE ?= build-piuparts
PIUPARTS_ARCHES ?= amd64
define PIUPARTS_EACH
for a in $(PIUPARTS_ARCHES); do \
		sh scripts/piuparts.sh bookworm $$a $(DEB_DIR)/dashboard_*~deb12_$$a.deb $(PIUPARTS_CACHE) && \
		sh scripts/piuparts.sh trixie $$a $(DEB_DIR)/dashboard_*~deb13_$$a.deb $(PIUPARTS_CACHE) && \
		sh scripts/piuparts.sh trixie $$a $(DEB_DIR)/dashboard-qt6_*~deb13_$$a.deb $(PIUPARTS_CACHE) && \
		sh scripts/package-switch.sh $(PIUPARTS_CACHE)/trixie-$$a.tar.gz \
			$(DEB_DIR)/dashboard_*~deb13_$$a.deb $(DEB_DIR)/dashboard-qt6_*~deb13_$$a.deb || exit 1; \
	done
endef
# The boot test's system images are kept here between runs.
BOOT_CACHE ?= build-boot/cache
ifeq ($(QT),6)
CROSS_QT_PACKAGES = qt6-base-dev:arm64 qt6-base-private-dev:arm64 qt6-base-dev-tools
else
CROSS_QT_PACKAGES = qtbase5-dev:arm64 qtbase5-private-dev:arm64
endif
CROSS_PACKAGES = g++-aarch64-linux-gnu qemu-user $(CROSS_QT_PACKAGES) libgpiod-dev:arm64 libsystemd-dev:arm64 libdrm-dev:arm64 \
	libwayland-dev:arm64 libxss-dev:arm64

.PHONY: all deps configure build run test screenshot clean arm64 test-arm64 test-trixie deb deb-tested bench test-board test-board-trixie test-boot test-boot-trixie test-boot-trixie-qt6 boot-roots bench-qt6

all: build

deps:
	@QT=$(or $(QT),5) sh scripts/deps.sh

configure:
	cmake -S . -B $(BUILD_DIR) $(BUILD_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps build
	@sh scripts/run.sh $(BUILD_DIR)/dashboard

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Renders the window at fixed readings for the README, without a display,
# in the style the package sets on the board.
screenshot: deps build
	@mkdir -p docs
	XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-$(CURDIR)/$(BUILD_DIR)/tests/runtime} \
		QT_STYLE_OVERRIDE=$${QT_STYLE_OVERRIDE:-Fusion} \
		$(BUILD_DIR)/tests/dashboard_screenshot docs/dashboard.png

# Cross build for the board; its tests run under qemu-user. CMake reads the
# toolchain file only when the folder is first configured, and warns that it
# went unused when it is passed again.
ARM64_TOOLCHAIN = $(if $(wildcard $(ARM64_DIR)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
arm64: deps
	@sh scripts/need.sh $(CROSS_PACKAGES)
	cmake -S . -B $(ARM64_DIR) $(ARM64_TOOLCHAIN) -DDASHBOARD_BENCH=OFF $(CMAKE_FLAGS) $(PACKAGED_FLAGS)
	cmake --build $(ARM64_DIR) -j $(JOBS)

test-arm64: arm64
	cd $(ARM64_DIR) && ctest --output-on-failure -j $(JOBS) -LE board

# The real blinker on an emulated Raspberry Pi 3 B (docs/board-test.md).
test-board: arm64
	sh scripts/board-test.sh $(ARM64_DIR)/tests/dashboard-board-probe $(ARM64_DIR)/dashboard

# The same on trixie's kernel, with the libgpiod 2 backend cross-built in a
# trixie root (root or sudo; the root is kept for the next run).
test-board-trixie:
	@sh scripts/need.sh mmdebstrap
	QT=$(or $(QT),5) JOBS=$(JOBS) sh scripts/board-trixie.sh $(BOARD_TRIXIE_ROOT) $(BOARD_TRIXIE_DIR)/build $(CMAKE_FLAGS) $(PACKAGED_FLAGS)

test-trixie:
	@sh scripts/need.sh mmdebstrap
	QT=$(or $(QT),5) JOBS=$(JOBS) sh scripts/trixie.sh $(TRIXIE_ROOT) $(TRIXIE_DIR)/build $(CMAKE_FLAGS) $(PACKAGED_FLAGS)

# The package booted on an emulated arm64 machine under systemd, checked
# on its screen (docs/boot-test.md; root or sudo).
# CI has built the packages a stage before and passes BOOT_NEEDS= .
BOOT_NEEDS ?= deb
# The boot tests' system roots alone: they need nothing the build makes, so
# CI makes them while it builds. Trixie's holds the desktop, as
# test-boot-trixie boots it by default.
boot-roots:
	sh scripts/boot-root.sh bookworm $(BOOT_CACHE)
	BOOT_DESKTOP=$${BOOT_DESKTOP-yes} sh scripts/boot-root.sh trixie $(BOOT_CACHE)

test-boot: $(BOOT_NEEDS)
	BOOT_CACHE=$(BOOT_CACHE) sh scripts/boot-test.sh bookworm $(DEB_DIR)/dashboard_*~deb12_arm64.deb

# On trixie, the main boot's screen is a width that is not a multiple of 4,
# as bookworm's 1366 (FWVGA 854 x 480), scaled, under eglfs and linuxfb;
# then a turned screen and another scaled one, and a desktop, whose labwc
# is in trixie's archive. The screen changing under the dashboard (some 6
# minutes) is bookworm's; BOOT_HOTPLUG=yes adds it.
test-boot-trixie: $(BOOT_NEEDS)
	BOOT_CACHE=$(BOOT_CACHE) BOOT_DESKTOP=$${BOOT_DESKTOP-yes} BOOT_HOTPLUG=$${BOOT_HOTPLUG-no} BOOT_PANEL=$${BOOT_PANEL-854x480} BOOT_SCREENS="$${BOOT_SCREENS-800x480 1920x480}" sh scripts/boot-test.sh trixie $(DEB_DIR)/dashboard_*~deb13_arm64.deb

# The Qt 6 package of trixie, once, with only the checks that meet its Qt
# (BOOT_CHECKS=toolkit: eglfs, touch, the unit's way out, a screen change,
# the desktop session), in a work folder of its own: CI may run it beside
# test-boot-trixie, whose cache it shares.
test-boot-trixie-qt6: $(BOOT_NEEDS)
	BOOT_CACHE=$(BOOT_CACHE) BOOT_WORK=$(CURDIR)/build-boot/trixie-qt6 BOOT_CHECKS=toolkit BOOT_DESKTOP=$${BOOT_DESKTOP-yes} BOOT_PANEL=$${BOOT_PANEL-854x480} sh scripts/boot-test.sh trixie $(DEB_DIR)/dashboard-qt6_*~deb13_arm64.deb

deb: deps
	@sh scripts/need.sh dpkg-dev lintian systemd $(CROSS_PACKAGES)
	JOBS=$(JOBS) sh scripts/deb.sh amd64 $(DEB_DIR)/amd64 $(DEB_DIR) $(CMAKE_FLAGS)
	JOBS=$(JOBS) sh scripts/deb.sh arm64 $(DEB_DIR)/arm64 $(DEB_DIR) $(CMAKE_FLAGS)
	@sh scripts/need.sh mmdebstrap
	JOBS=$(JOBS) sh scripts/in-trixie.sh $(DEB_TRIXIE_ROOT) $(DEB_DIR)/trixie \
		sh -eu -c 'for a in amd64 arm64; do sh /src/scripts/deb.sh $$a /build/$$a /build/out "$$@"; done' deb $(CMAKE_FLAGS)
	QT=6 JOBS=$(JOBS) sh scripts/in-trixie.sh $(DEB_TRIXIE_ROOT) $(DEB_DIR)/trixie \
		sh -eu -c 'for a in amd64 arm64; do sh /src/scripts/deb.sh $$a /build/qt6-$$a /build/out "$$@"; done' deb $(CMAKE_FLAGS) -DDASHBOARD_QT_MAJOR=6
	cp $(DEB_DIR)/trixie/out/*.deb $(DEB_DIR)/
	$(PIUPARTS_EACH)

# The same six packages from the folders that make test, test-arm64,
# test-trixie and test-board-trixie, the last two also with QT=6, built
# with DEBIAN_FLAGS=ON (CI's), as they are: packaged and checked as make
# deb's own, nothing built again.
TRIXIE_QT6_DIR = build-trixie-qt6
BOARD_TRIXIE_QT6_DIR = build-board-trixie-qt6
deb-tested:
	@sh scripts/need.sh dpkg-dev lintian systemd
	rm -rf $(DEB_DIR)/dashboard*.deb $(TRIXIE_DIR)/build/deb-out $(BOARD_TRIXIE_DIR)/build/deb-out \
		$(TRIXIE_QT6_DIR)/build/deb-out $(BOARD_TRIXIE_QT6_DIR)/build/deb-out
	JOBS=$(JOBS) sh scripts/deb-package.sh amd64 $(BUILD_DIR) $(DEB_DIR)
	JOBS=$(JOBS) sh scripts/deb-package.sh arm64 $(ARM64_DIR) $(DEB_DIR)
	@sh scripts/need.sh mmdebstrap
	JOBS=$(JOBS) sh scripts/in-trixie.sh $(DEB_TRIXIE_ROOT) $(TRIXIE_DIR)/build \
		sh /src/scripts/deb-package.sh amd64 /build /build/deb-out
	JOBS=$(JOBS) sh scripts/in-trixie.sh $(DEB_TRIXIE_ROOT) $(BOARD_TRIXIE_DIR)/build \
		sh /src/scripts/deb-package.sh arm64 /build /build/deb-out
	QT=6 JOBS=$(JOBS) sh scripts/in-trixie.sh $(DEB_TRIXIE_ROOT) $(TRIXIE_QT6_DIR)/build \
		sh /src/scripts/deb-package.sh amd64 /build /build/deb-out
	QT=6 JOBS=$(JOBS) sh scripts/in-trixie.sh $(DEB_TRIXIE_ROOT) $(BOARD_TRIXIE_QT6_DIR)/build \
		sh /src/scripts/deb-package.sh arm64 /build /build/deb-out
	cp $(TRIXIE_DIR)/build/deb-out/*.deb $(BOARD_TRIXIE_DIR)/build/deb-out/*.deb \
		$(TRIXIE_QT6_DIR)/build/deb-out/*.deb $(BOARD_TRIXIE_QT6_DIR)/build/deb-out/*.deb $(DEB_DIR)/
	$(PIUPARTS_EACH)

# Figures, not pass or fail; takes some minutes (see docs/performance.md).
# Qt 6 against Qt 5 on this machine in one run: both are built, each in its
# own folder, and Qt 6's runner takes Qt 5's build, its bench build
# included, as the baseline. BENCH_BASELINE=path/to/dashboard instead
# measures this build (QT=, default 5) against that program.
QT5_BUILD_DIR = build
QT6_BUILD_DIR = build-qt6
ifeq ($(BENCH_BASELINE),)
bench:
	@QT=5 sh scripts/deps.sh valgrind
	@QT=6 sh scripts/deps.sh valgrind
	$(MAKE) build QT=5 BUILD_DIR=$(QT5_BUILD_DIR)
	$(MAKE) build QT=6 BUILD_DIR=$(QT6_BUILD_DIR)
	$(QT6_BUILD_DIR)/bench/bench_runner $(QT6_BUILD_DIR) --label "Qt 6" \
		--baseline $(QT5_BUILD_DIR)/dashboard --baseline-label "Qt 5"
else
bench: deps build
	@QT=$(or $(QT),5) sh scripts/deps.sh valgrind
	$(BUILD_DIR)/bench/bench_runner $(BUILD_DIR) --baseline $(BENCH_BASELINE)
endif

# What make bench was called before it compared the two toolkits.
bench-qt6: bench

clean:
	rm -rf build build-sanitize build-qt6 build-sanitize-qt6 build-trixie-qt6 build-arm64-qt6 build-board-trixie-qt6 $(ARM64_DIR) $(TRIXIE_DIR) $(DEB_DIR) build-board $(BOARD_TRIXIE_DIR) build-piuparts build-boot
