# Convenience front end over CMake. make run, make test, make check-asan and
# make fuzz first see that the Debian packages they need are installed
# (tools/packages.sh, from the list in tools/packages.txt).
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
PACKAGES = ./tools/packages.sh
SUBMAKE = $(MAKE) --no-print-directory

.PHONY: all build program run test check-asan check-clang fuzz-build fuzz install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# Everything. Configured each time (a blink once configured), so that
# GoogleTest is found when it came after the first configure.
build:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, all that make run and make install need.
program: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target futago

run:
	@$(PACKAGES) program
	@$(SUBMAKE) program
	./tools/sample-run.sh $(BUILD)/futago

test:
	@$(PACKAGES) program tests
	@$(SUBMAKE) build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The unit and session tests once more, built with AddressSanitizer and
# UBSan (unoptimised, which builds faster than it then runs slower).
ASAN_BUILD ?= build-asan

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFUTAGO_SANITIZE=ON

check-asan:
	@$(PACKAGES) program tests
	@$(SUBMAKE) $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -E '^terminal\.'

# The whole program and its tests built with clang, as the fuzz build's
# compiler, so that both compilers keep building it.
CLANG_BUILD ?= build-clang

$(CLANG_BUILD)/CMakeCache.txt:
	CXX=clang++ cmake -S . -B $(CLANG_BUILD)

check-clang:
	@$(PACKAGES) program tests fuzz
	@$(SUBMAKE) $(CLANG_BUILD)/CMakeCache.txt
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Fuzz targets (libFuzzer, so clang) in a build of their own. make fuzz runs
# each for FUZZ_SECONDS, all at once, from its seed corpus in
# fuzz/corpus/<target>; the inputs found on the way are kept in
# $(FUZZ_BUILD)/corpus/<target> for the next run, a failing input is written
# to $(FUZZ_BUILD)/<target>-crash-*, and each run's output to
# $(FUZZ_BUILD)/<target>.log.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = key_decoder console_device dos_names host_drives session

$(FUZZ_BUILD)/CMakeCache.txt:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

fuzz-build:
	@$(PACKAGES) program fuzz
	@$(SUBMAKE) $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	@failed=""; \
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  dict=""; [ -f fuzz/$$t.dict ] && dict=-dict=fuzz/$$t.dict; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t $$dict -max_total_time=$(FUZZ_SECONDS) \
	    -artifact_prefix=$(FUZZ_BUILD)/$$t- $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t \
	    >$(FUZZ_BUILD)/$$t.log 2>&1 & \
	  eval "pid_$$t=$$!"; \
	done; \
	for t in $(FUZZ_TARGETS); do \
	  eval "pid=\$$pid_$$t"; \
	  if wait $$pid; then \
	    echo "fuzz $$t: $$(grep -E '^Done [0-9]+ runs' $(FUZZ_BUILD)/$$t.log)"; \
	  else \
	    echo "fuzz $$t FAILED:"; grep -E -A3 'property broken|ERROR:' $(FUZZ_BUILD)/$$t.log | head -40; \
	    failed="$$failed $$t"; \
	  fi; \
	done; \
	[ -z "$$failed" ] || { echo "fuzz targets that failed:$$failed"; exit 1; }

install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
