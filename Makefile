# Thin wrapper over CMake presets. `make run` and `make test` work on a fresh
# Debian 12 machine: they install whatever is missing first.

PACKAGES := g++ cmake make libicu-dev libgtest-dev googletest libbenchmark-dev \
            locales sox tmux mandoc man-db groff-base dpkg-dev file
JOBS     ?= $(shell nproc)
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build run test sanitize release bench fuzz package install-check clean

all: build

# Installs the Debian packages given as arguments that are not installed yet.
define install_missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

build: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)

run: build
	./build/debug/irga5dis

test: build
	ctest --preset debug -j $(JOBS)

sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# A .deb installs under /usr, so its build dir is configured with that prefix:
# the documentation addresses compiled into the program must match the files.
package: deps
	cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DIRGA5_TESTS=OFF >/dev/null
	cmake --build build/package -j $(JOBS)
	cd build/package && cpack -G DEB

install-check: deps
	.ci/install-check

# libFuzzer targets under ASan and UBSan (fuzz/run.sh), FUZZ_SECONDS each;
# fails when a target finds a crash or a broken invariant.
FUZZ_SECONDS  ?= 60
FUZZ_PACKAGES := clang libclang-rt-14-dev cmake make libicu-dev
fuzz:
	$(call install_missing,$(FUZZ_PACKAGES))
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) fuzz/run.sh

# Speed and memory of the whole program against cat, then the micro-benchmarks.
bench: deps
	JOBS=$(JOBS) bench/run.sh

clean:
	rm -rf build
