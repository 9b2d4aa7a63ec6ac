# TavrinSvc: the two commands.
#   make test   installs what is missing, builds the Windows program and the
#               host tests, and runs every test (unit, integration, e2e)
#   make demo   the program's real job under Wine (see README)
#   make tidy   clang-tidy over the product sources (part of make test)
#   make fuzz   every fuzz target for FUZZ_SECONDS each (make test: 20 s each)
#   make bench  the performance figures, each with the command that measures it
#   make dist   the release folder build/dist (reproducible; signed when
#               given SIGN_PFX=<file.pfx> SIGN_PASS=<password>)
.PHONY: test demo bench fuzz tidy dist deps build-win32 build-win64 build-host clean

# For make dist: the code-signing certificate, its password, and a
# time-stamping authority; none of them needed.
export SIGN_PFX SIGN_PASS SIGN_TIMESTAMP_URL

CMAKE ?= cmake
CTEST ?= ctest
FUZZ_SECONDS ?= 60

# Each build step prints one line and keeps its whole output in
# build/logs/<step>.log (scripts/step.sh); a failed step shows its errors.
# The tests and the demo print what they do.
STEP = @bash scripts/step.sh build/logs

test: deps build-win32 build-win64 build-host tidy
	$(CTEST) --preset host
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=20

deps:
	@bash scripts/install-deps.sh build wine dist ui

build-win32:
	$(STEP)/win32.log "Building the Windows program and package (i686)" \
		sh -c '$(CMAKE) --preset win32 && $(CMAKE) --build --preset win32'

# The same sources for x86_64: what the Wine tests run where the kernel runs
# no 32-bit programs.
build-win64:
	$(STEP)/win64.log "Building the Windows program and package (x86_64)" \
		sh -c '$(CMAKE) --preset win64 && $(CMAKE) --build --preset win64'

build-host:
	$(STEP)/host.log "Building the host tests (sanitizers)" \
		sh -c '$(CMAKE) --preset host && $(CMAKE) --build --preset host'

# clang-tidy over the product sources with the host build's compile commands;
# any finding fails.
tidy: build-host
	@bash scripts/install-deps.sh tidy
	$(STEP)/tidy.log "clang-tidy over the product sources" bash scripts/tidy.sh build/host

# The demo needs only the Windows builds (it runs the one the Wine harness
# chooses); its Wine prefixes live in build/demo.
demo: deps build-win32 build-win64
	@bash testbed/wine/demo.sh build/win32 build/win64 build/demo

# Benchmarks: optimised host build, no sanitizers; the Windows program for
# its size and imports and for the timings under Wine (prefixes in build/bench).
bench: deps build-win32 build-win64
	@bash scripts/install-deps.sh bench
	$(STEP)/host-release.log "Building the benchmarks (optimised)" \
		sh -c '$(CMAKE) --preset host-release -DTAVRIN_BENCH=ON && $(CMAKE) --build --preset host-release'
	@bash scripts/bench.sh build/host-release build/win32 build/win64 build/bench

# libFuzzer targets: clang with ASan + UBSan, in a build folder of their own.
fuzz: deps
	@bash scripts/install-deps.sh fuzz
	$(STEP)/fuzz.log "Building the fuzz targets (clang, libFuzzer)" \
		sh -c '$(CMAKE) --preset fuzz && $(CMAKE) --build --preset fuzz'
	@bash scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS)

# The release: a fresh build in build/release, the package, the zip and
# SHA256SUMS in build/dist (scripts/dist.sh).
dist:
	@bash scripts/install-deps.sh build dist
	@bash scripts/dist.sh

clean:
	rm -rf build
