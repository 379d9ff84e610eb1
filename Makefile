# Brenko Trail Desk: `make run` and `make test` are the whole set-up on a fresh Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)
# Most tests wait on a pseudo-terminal, a server or a timer rather than compute: twice as many as
# there are cores keep the cores busy.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
CMAKE_FLAGS ?=
# Put before the suite's ctest: empty runs it as whoever runs make; .ci/run, as root, runs the
# sanitizer suite as an ordinary user with `TEST_AS="bash $PWD/scripts/test-as-user USER"`.
TEST_AS ?=
# `make fuzz` is a quick pass over every target; `make fuzz-long` is the run before a release.
FUZZ_SECONDS ?= 5
FUZZ_LONG_SECONDS ?= 600
# The formatter of record is clang-format 14 with the repository's .clang-format.
CLANG_FORMAT ?= $(shell command -v clang-format-14 || echo clang-format)
FORMATTED = $(shell find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

.PHONY: all deps deps-run configure configure-run build program run install test build-sanitize test-sanitize fuzz fuzz-long fuzz-build bench check \
	check-format check-layers format clean

all: build

# Every package: the program's and the test tools (what CI installs).
deps:
	@bash scripts/install-deps test

# Only what building and running the program needs.
deps-run:
	@bash scripts/install-deps run

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure-run: deps-run $(BUILD)/build.ninja

# A build folder first configured without GoogleTest (by `make run`) is configured again once the
# test tools are there, so that the test programs join it.
configure: deps $(BUILD)/build.ninja
	@grep -q '^BTD_TESTS_CONFIGURED:INTERNAL=ON' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and the libraries it links: the test programs wait for `make test`.
program: configure-run
	cmake --build $(BUILD) -j $(JOBS) --target brenko-trail-desk

run: program
	$(BUILD)/brenko-trail-desk

# The program, its menu entry and its icon under PREFIX (default /usr/local; DESTDIR is honoured).
PREFIX ?= /usr/local
install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

# The suite, and its tests that format or parse numbers, dates and times once more under a
# comma-decimal locale (the ctest label "locale", tests named "de_DE:..."), so that number text
# formatted through the C locale fails loudly. `ctest -LE locale` in the build folder runs the rest.
test: build
	cd $(BUILD) && $(TEST_AS) ctest --output-on-failure -j $(TEST_JOBS)

# The whole suite once more, built with AddressSanitizer (leaks checked) and UndefinedBehaviorSanitizer
# in its own build folder; any report fails the test that made it. The second-locale copies of the
# number tests are left out: the locale changes nothing the sanitizers look at.
build-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DBTD_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j $(JOBS)

test-sanitize: build-sanitize
	cd $(BUILD)-sanitize && $(TEST_AS) env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(TEST_JOBS) -LE locale

# Each libFuzzer target runs for FUZZ_SECONDS with its seed corpus (and dictionary, if any); new
# inputs go to $(BUILD)-fuzz/corpus, failing ones to $(BUILD)-fuzz/crashes. The corpus stays there
# between runs, so each run goes on from what the earlier ones found. `make fuzz-long` runs every
# target for FUZZ_LONG_SECONDS (minutes: faults that need millions of inputs); FUZZ_TARGETS="a b"
# runs only those targets (names without "fuzz_").
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DBTD_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_all

fuzz: fuzz-build
	bash scripts/run-fuzz $(BUILD)-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-long: fuzz-build
	bash scripts/run-fuzz $(BUILD)-fuzz $(FUZZ_LONG_SECONDS) $(FUZZ_TARGETS)

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBTD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The guardrails of CI: layout by clang-format, braces on every if/else/for/while body, and includes
# that run down the layers only. `make format` rewrites the files in place.
check: check-format check-layers

check-format:
	@echo "check-format: $(words $(FORMATTED)) files, $$($(CLANG_FORMAT) --version)"
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMATTED)
	@python3 scripts/check-braces $(FORMATTED)

format:
	@$(CLANG_FORMAT) -i $(FORMATTED)

check-layers:
	python3 scripts/check-layers

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-fuzz
