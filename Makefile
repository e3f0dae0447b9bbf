# The two everyday commands, `make run` and `make test`, plus bench, package and install.
# Each sets up what it needs first: missing Debian packages are installed (as root or through
# sudo); where neither is possible it stops and prints the apt-get line to run.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# CI sets CI=true: warnings become errors there.
ifeq ($(CI),true)
WERROR := ON
else
WERROR ?= OFF
endif

PACKAGES := cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libfltk1.3-dev \
            libx11-dev libx11-xcb-dev libxext-dev libxfixes-dev libxinerama-dev libxcursor-dev \
            libxtst-dev libxdamage-dev libxft-dev libfontconfig-dev libpng-dev fonts-dejavu-core xvfb \
            xauth xdotool x11-utils imagemagick dpkg-dev desktop-file-utils appstream man-db \
            libatk-bridge2.0-dev libatk1.0-dev at-spi2-core dbus-daemon python3-pyatspi
# `make package` also needs debhelper and build-essential, which dpkg-buildpackage checks for with
# the rest of debian/control's Build-Depends (man-db, for the manual page's test, is above).
PACKAGE_TOOLS := debhelper build-essential
# The accessibility tests' screen reader, and the voice it speaks with (orca only recommends it);
# the window manager that activates a new window in the every-start test; mount and pgrep for
# their harness, which mounts a /proc of its own in a chroot and looks for another screen reader
# where it cannot.
PACKAGES += orca speech-dispatcher-espeak-ng openbox mount procps

PREFIX ?= /usr/local

.PHONY: all deps configure build test run bench install package clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; \
	  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then SUDO=sudo; \
	  else echo "Cannot install packages here. Run:"; \
	       echo "  sudo apt-get update && sudo apt-get install -y" $$missing; exit 1; fi; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORELL_WERROR=$(WERROR) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Without a display the tests get their own X server (-noreset: new clients connect fast).
test: build
	@if [ -n "$$DISPLAY" ]; then \
	  cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); \
	else \
	  cd $(BUILD) && xvfb-run -a -s "-noreset -screen 0 1280x1024x24" \
	    ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); \
	fi

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "Quorell is built ($(BUILD)/app/quorell) but there is no display to show it on:"; \
	  echo "DISPLAY is not set. Run 'make run' from a desktop session."; exit 1; fi
	$(BUILD)/app/quorell

bench: build
	$(BUILD)/bench/engine_bench

# `make install PREFIX=/usr DESTDIR=/tmp/stage` stages a tree instead of installing.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD): quorell_<version>_<arch>.deb, the version being the newest of
# debian/changelog, with its -dbgsym package, .buildinfo and .changes. dpkg-buildpackage
# (debian/rules) writes them beside the tree it builds, so it builds a copy of this tree in
# $(DEB_STAGE); the checkout itself gains no file.
DEB_STAGE = $(BUILD)/debian-package
package:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(PACKAGE_TOOLS)"
	rm -rf $(DEB_STAGE)
	mkdir -p $(DEB_STAGE)/quorell
	tar -c --exclude-vcs --exclude='./build*' --exclude='./$(BUILD)' --exclude=./.cache \
	  --exclude=./fuzz-corpus --exclude=compile_commands.json --exclude='*.swp' . | \
	  tar -x -C $(DEB_STAGE)/quorell
	cd $(DEB_STAGE)/quorell && dpkg-buildpackage -us -uc -b -j$(JOBS)
	mv $(DEB_STAGE)/*.deb $(DEB_STAGE)/*.buildinfo $(DEB_STAGE)/*.changes $(BUILD)/

clean:
	rm -rf $(BUILD)
