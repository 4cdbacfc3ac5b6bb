# Quillorant: `make run` builds the programs and starts QX2 in demo/; `make test` builds and runs
# every test, then the unit and dialogue tests once more under AddressSanitizer and UBSan.
# `make bench` measures what the programs cost; `make package` builds a Debian package.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package
CMAKE ?= cmake

.PHONY: all build run test test-normal test-asan bench fuzz package clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DQUILL_TESTS=OFF
	$(CMAKE) --build $(BUILD) -j $(JOBS)

# The programs find each other in their own folder, so they run installed into one folder of the
# build tree. A new (or empty) demo/ gets the sample database, so F finds something at once.
run: build
	@$(CMAKE) --install $(BUILD) --prefix $(CURDIR)/$(BUILD)/run-root > /dev/null
	@mkdir -p demo
	@if [ -z "$$(ls -A demo)" ]; then cp examples/PETS.FLD examples/PETS.ANS demo/ && \
	  echo "demo/: sample database PETS.FLD (field file) and PETS.ANS (answer file)"; fi
	cd demo && ../$(BUILD)/run-root/bin/QX2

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

# Each figure beside a reference measured in the same run; nothing passes or fails.
bench:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DQUILL_TESTS=OFF -DQUILL_BENCH=ON
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD)

# The Debian package of the programs, their manual pages and the sample database.
package:
	$(CMAKE) -S . -B $(PACKAGE_BUILD) -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF -DQUILL_SANITIZE=OFF
	$(CMAKE) --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD)
