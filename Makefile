# Brenko Trail Desk: `make run` and `make test` are the whole set-up on a fresh Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
# The formatter of record is clang-format 14 with the repository's .clang-format.
CLANG_FORMAT ?= $(shell command -v clang-format-14 || echo clang-format)
FORMATTED = $(shell find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

.PHONY: all deps configure build program run test test-sanitize fuzz bench check check-format check-layers format clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and the libraries it links: the test programs wait for `make test`.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target brenko-trail-desk

run: program
	$(BUILD)/brenko-trail-desk

# The suite runs twice: once as is, once under a comma-decimal locale, so that number text
# formatted through the C locale fails loudly.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 ctest --output-on-failure -j $(JOBS)

# The whole suite once more, built with AddressSanitizer (leaks checked) and UndefinedBehaviorSanitizer
# in its own build folder; any report fails the test that made it.
test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DBTD_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS)

# Each libFuzzer target runs for FUZZ_SECONDS with its seed corpus (and dictionary, if any); new
# inputs go to $(BUILD)-fuzz/corpus, failing ones to $(BUILD)-fuzz/crashes.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DBTD_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_all
	bash scripts/run-fuzz $(BUILD)-fuzz $(FUZZ_SECONDS)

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
