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

PACKAGES := cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev

.PHONY: all deps configure build test run bench clean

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

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

run: build
	@echo "There is no program to start yet: only the colour-code engine and its tests exist."

bench: build
	$(BUILD)/bench/engine_bench

clean:
	rm -rf $(BUILD)
