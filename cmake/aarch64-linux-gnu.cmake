# Cross build for 64-bit ARM with Debian's cross compiler against the
# multiarch arm64 libraries (dpkg --add-architecture arm64). Qt's moc and
# uic come from the host's qtbase5-dev-tools (qt6-base-dev-tools on Qt 6).
# Tests run through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The multiarch layout shares / with the host: search it, but take only
# libraries and packages built for the target.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would otherwise report the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

find_program(DASHBOARD_QEMU_AARCH64 qemu-aarch64)
if(NOT DASHBOARD_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64 not found: install qemu-user (make arm64 does) to run the arm64 tests")
endif()
# The target's dynamic loader and libraries are in the multiarch paths,
# so qemu needs no separate sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR ${DASHBOARD_QEMU_AARCH64})
