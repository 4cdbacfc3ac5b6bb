# Quillorant: `make run` builds the programs and starts QX2 in demo/; `make test` builds and runs
# every test, then the unit and dialogue tests once more under AddressSanitizer and UBSan, and
# where clang++ and lintian are installed the clang build and the package check.
# `make release-check` is what CI runs in a root of another Debian release (tools/test-release).
# `make bench` measures what the programs cost; `make package` builds a Debian package and
# `make package-check` checks it (lintian) and the manual pages (mandoc). Each first installs
# the Debian packages it needs that are missing (tools/install-deps).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
BENCH_BUILD ?= build-bench
# An earlier build's quill binary, to time quill's figures beside (make bench EARLIER_QUILL=...).
EARLIER_QUILL ?=
PACKAGE_BUILD ?= build-package
CMAKE ?= cmake
DEPS = tools/install-deps

.PHONY: all build run test test-normal test-asan test-others test-clang test-release release-check \
  bench fuzz package package-check clean

all: build

build:
	@$(DEPS) run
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

test: test-normal test-asan test-others

# The clang build and the package check run where their tools are installed (CI installs them),
# so that `make test` is the one command for every check.
test-others:
	@if command -v clang++ > /dev/null 2>&1; then $(MAKE) --no-print-directory test-clang; \
	  else echo "make test: clang++ is not installed; the clang build is left out"; fi
	@if command -v lintian > /dev/null 2>&1; then $(MAKE) --no-print-directory package-check; \
	  else echo "make test: lintian is not installed; the package check is left out"; fi

# The tests are built with warnings as errors; a missing GoogleTest or tmux fails the configure.
test-normal:
	@$(DEPS) test
	$(CMAKE) -S . -B $(BUILD) -DQUILL_TESTS=ON -DQUILL_WERROR=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	@$(DEPS) test
	$(CMAKE) -S . -B $(ASAN_BUILD) -DQUILL_TESTS=ON -DQUILL_WERROR=ON -DQUILL_SANITIZE=ON -DQUILL_E2E=OFF
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|dialogue'

# The same build and tests with clang (CI runs it beside `make test`).
test-clang:
	@$(DEPS) test clang
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(CLANG_BUILD) -DQUILL_TESTS=ON -DQUILL_WERROR=ON
	$(CMAKE) --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# `make test-release RELEASE=trixie`: the README's steps (tools/install-deps, make test) in a
# fresh minimal root of that Debian release, made with debootstrap from this machine's mirror.
# Needs root. RELEASE_TARGET=release-check runs only that target there, as CI does for the
# stable release (.ci/run).
RELEASE ?= trixie
RELEASE_TARGET ?= test
test-release:
	@$(DEPS) release
	tools/test-release $(RELEASE) $(RELEASE_TARGET)

# What another Debian release can break that `make test` on this one has already shown for the
# code: its compiler with warnings as errors, every test on its libraries, and the package
# checked with its lintian. The sanitizer and clang builds are not repeated.
release-check:
	@$(DEPS) release-check
	@$(MAKE) --no-print-directory test-normal
	@$(MAKE) --no-print-directory package-check

# `make fuzz`: the libFuzzer targets, built with clang under ASan and UBSan, each run for
# FUZZ_SECONDS on its committed corpus. New inputs go to a work folder in the build tree, and so
# does the input of a crash.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = item_reader data_format key_editor row_reader

fuzz:
	@$(DEPS) fuzz
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DQUILL_FUZZ=ON -DQUILL_SANITIZE=ON -DQUILL_E2E=OFF
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/fuzz/work/$$t && \
	  $(FUZZ_BUILD)/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/fuzz/work/ \
	    $(FUZZ_BUILD)/fuzz/work/$$t fuzz/corpus/$$t || exit 1; \
	done

# Each figure beside a reference measured in the same run; nothing passes or fails.
bench:
	@$(DEPS) bench
	$(CMAKE) -S . -B $(BENCH_BUILD) -DQUILL_TESTS=OFF -DQUILL_BENCH=ON
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD) $(EARLIER_QUILL)

# The Debian package of what the install rules put in place. Its file times are the last
# commit's, so two builds of one commit give the same bytes.
# Outside git, the date of the changelog's newest entry.
PACKAGE_EPOCH = $(or $(SOURCE_DATE_EPOCH),$(shell git log -1 --format=%ct 2>/dev/null),\
  $(shell date -d "$$(sed -n '/^ -- /{s/.*>  //p;q}' packaging/changelog)" +%s))
package: export SOURCE_DATE_EPOCH := $(PACKAGE_EPOCH)

# The same umask for every step, so the builder's own (0002, say) gives the same modes and bytes.
package:
	@$(DEPS) package
	umask 022 && $(CMAKE) -S . -B $(PACKAGE_BUILD) -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF \
	  -DQUILL_SANITIZE=OFF -DQUILL_REPRODUCIBLE=ON
	umask 022 && $(CMAKE) --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && umask 022 && cpack -G DEB
	@ls $(PACKAGE_BUILD)/*.deb

# lintian on the package, with no error or warning allowed, and mandoc's lint on the manual
# pages, which must also fit in 80 columns. Each is skipped, with a note, where it is missing.
package-check: package
	tools/check-package $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD)
