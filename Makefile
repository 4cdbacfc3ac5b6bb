# Quillorant: `make run` builds the programs and starts QX2 in demo/; `make test` builds and runs
# every test, then the unit and dialogue tests once more under AddressSanitizer and UBSan.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE ?= cmake

.PHONY: all build run test test-normal test-asan bench fuzz package clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DQUILL_TESTS=OFF
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	@mkdir -p demo
	@if [ -d examples ] && [ -z "$$(ls -A demo)" ]; then cp examples/* demo/ 2>/dev/null || true; fi
	cd demo && ../$(BUILD)/menu/QX2

test: test-normal test-asan

test-normal:
	$(CMAKE) -S . -B $(BUILD) -DQUILL_TESTS=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DQUILL_TESTS=ON -DQUILL_SANITIZE=ON -DQUILL_E2E=OFF
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|dialogue'

# `make fuzz`: the libFuzzer targets, built with clang under ASan and UBSan, each run for
# FUZZ_SECONDS on its committed corpus. New inputs go to a work folder in the build tree.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = item_reader key_editor

fuzz:
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DQUILL_FUZZ=ON -DQUILL_SANITIZE=ON -DQUILL_E2E=OFF
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/fuzz/work/$$t && \
	  $(FUZZ_BUILD)/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $(FUZZ_BUILD)/fuzz/work/$$t fuzz/corpus/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
