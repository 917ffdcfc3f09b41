# Thin wrapper over CMake presets. A plain `make` (or `make all`) builds the
# program with what is installed and installs nothing. On Debian 12 (with
# make itself installed) `make run`, `make test`, `make deps` and the other
# targets first install the Debian packages they need that are missing:
# `make run` only what the program needs to build and run, `make test` the
# rest of the tool chain of the tests.

# To build and run the program (libedit edits the answers typed at a
# terminal). SoX (`play`) is optional: see README.md.
RUN_PACKAGES  := g++ cmake make pkg-config libicu-dev libedit-dev
# Tests, sanitizers, the install check and the package: GoogleTest, Google
# Benchmark, the KOI8-R locale (locales), real `play` (sox), a real terminal
# (tmux), man page checks (mandoc, man-db, groff-base), the .deb and its
# checks (dpkg-dev, file, lintian), fault injection (strace), the shell
# completion tried in bash with its completion library (bash-completion),
# and python3 for the little a shell cannot do (a Unix socket, a
# non-blocking descriptor).
TEST_PACKAGES := libgtest-dev googletest libbenchmark-dev locales sox tmux mandoc man-db groff-base \
                 dpkg-dev file lintian strace bash-completion python3
JOBS     ?= $(shell nproc)
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# The build tools below are make programs too; they need not announce every
# directory they enter and leave.
MAKEFLAGS += --no-print-directory

.PHONY: all program deps deps-run build build-program run test sanitize release bench fuzz package install-check clean

# A plain `make` installs nothing: it builds the program alone with the tools
# at hand, and says which target installs them when they are missing.
all: program

# Installs the Debian packages given as arguments that are not installed yet,
# non-interactively but with apt's own progress shown: what it fetches,
# unpacks and sets up. Only the update of the package lists is quiet.
define install_missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing the missing Debian packages:" $$missing; \
	  echo "Updating the package lists (apt-get update)..."; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
endef

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

deps: deps-run
	$(call install_missing,$(TEST_PACKAGES))

# The program alone, in the debug build dir with the tests switched off, so
# that neither GoogleTest nor the test units stand between a fresh clone and
# the first question. `make test` later switches them on in the same dir and
# reuses what is built, on every core. All of cmake's output goes to the
# log, and is shown only when the build fails. At a terminal one line shows
# how far the build has got, its percentage rewritten in place
# (cmake/progress.awk, which also writes the log and ends with the build's
# own status); elsewhere (a pipe, a CI log) the build says nothing but its
# first line.
BUILD_LOG := build/debug/build-program.log
define build_program
	@command -v cmake >/dev/null || \
	  { echo "cmake is not installed; \`make deps-run\` (or \`make run\`) installs what the build needs." >&2; exit 1; }
	@if [ -t 1 ]; then tty=1; printf 'Building irga5dis in build/debug:   0%%'; \
	else tty=0; echo "Building irga5dis in build/debug..."; fi; \
	cmake --preset debug -DIRGA5_TESTS=OFF >/dev/null || { [ $$tty = 0 ] || echo; exit 1; }; \
	{ cmake --build --preset debug -j $(JOBS) --target irga5dis 2>&1; echo "build-status $$?"; } | \
	awk -v tty=$$tty -v logfile='$(BUILD_LOG)' -f cmake/progress.awk || \
	  { cat $(BUILD_LOG) >&2; echo "The build failed; its output is above and in $(BUILD_LOG)." >&2; exit 1; }
endef

program:
	$(build_program)

build-program: deps-run
	$(build_program)

# Started among the sample programs, so the directory line shows them:
# answer «н», then «prog.txt» or «demo.txt»; the listing and tmpfile are
# written there too. The hint line is ASCII, readable in any locale. The
# tones need an ALSA playback device (/dev/snd/pcmC<card>D<device>p); where
# there is none, `play` would only print its complaints between the
# program's lines, so the dialogue starts with --no-sound and the hint line
# says why.
run: build-program
	@cd examples && set -- /dev/snd/pcmC*D*p && \
	if [ -e "$$1" ]; then \
	  echo "Starting irga5dis in examples/: answer n (no instructions), then type prog.txt or demo.txt."; \
	  exec ../build/debug/irga5dis; \
	else \
	  echo "Starting irga5dis --no-sound in examples/ (no sound device here): answer n (no instructions), then type prog.txt or demo.txt."; \
	  exec ../build/debug/irga5dis --no-sound; \
	fi

build: deps
	@cmake --preset debug -DIRGA5_TESTS=ON >/dev/null
	@cmake --build --preset debug -j $(JOBS)

test: build
	@ctest --preset debug -j $(JOBS)

sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS)

# Optimised and hardened, the program alone.
release: deps-run
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# A .deb of the program, installing under /usr. dpkg-dev and file let CPack
# compute the dependencies.
package: deps-run
	$(call install_missing,dpkg-dev file)
	@cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DIRGA5_TESTS=OFF >/dev/null
	@cmake --build build/package -j $(JOBS)
	@cd build/package && cpack -G DEB

install-check: deps
	@.ci/install-check

# libFuzzer targets under ASan and UBSan (fuzz/run.sh): FUZZ_BUDGET seconds
# in all, shared evenly among the targets, or FUZZ_SECONDS each when that is
# given; fails when a target finds a crash or a broken invariant.
FUZZ_BUDGET   ?= 180
FUZZ_SECONDS  ?=
FUZZ_PACKAGES := clang libclang-rt-14-dev cmake make libicu-dev
fuzz:
	$(call install_missing,$(FUZZ_PACKAGES))
	@FUZZ_BUDGET=$(FUZZ_BUDGET) FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) fuzz/run.sh

# Speed and memory of the whole program against cat, then the
# micro-benchmarks: the bench preset (optimised, with Google Benchmark),
# which bench/run.sh builds and runs.
bench: deps
	$(call install_missing,time)
	@cmake --preset bench >/dev/null
	@JOBS=$(JOBS) bench/run.sh
	@JOBS=$(JOBS) bench/memory.sh

# Build dirs, and what `make run` leaves among the sample programs.
clean:
	rm -rf build
	rm -f examples/tmpfile examples/*.diz
