# Entry points for people and CI. Both targets install what the build needs
# first, so they work on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DKELTRANE_WERROR=ON

# Where `make install` puts the programs (any folder: the installed programs
# find their files relative to themselves).
PREFIX ?= /usr/local

.PHONY: all deps configure build test run bench clean install uninstall package

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) > $(BUILD_DIR).configure.log 2>&1 || (cat $(BUILD_DIR).configure.log; exit 1)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Each run has a mark of its own (KELTRANE_TEST_RUN, which every test and
# every program a test starts carries: cmake/KeltraneTesting.cmake), and its
# cleanup ends only the programs that carry it.
# After the run, the journeys that did not pass, each with why (a skipped
# journey's reason is in no line of CTest's own).
test: build
	@cd $(BUILD_DIR) && rm -rf journeys/results && status=0 && \
	  { KELTRANE_TEST_RUN=run-$$(date +%s%N)-$$$$ ctest --output-on-failure -j $(JOBS) --timeout 300 || status=$$?; } && \
	  if grep -vh ': passed$$' journeys/results/*.txt > journeys/not-passed.txt 2>/dev/null; then \
	    echo "Journeys that did not pass:"; cat journeys/not-passed.txt; fi; \
	  exit $$status

run: build
	@bash scripts/run.sh $(BUILD_DIR)

# Stripped, as the package is: the installed programs name no folder of the
# build (their debug sections would).
# The install keeps a record of what it put in place for each prefix
# (build/install-records/), apart from cmake's own install_manifest.txt,
# which cpack writes over.
install: build
	@python3 scripts/install.py $(BUILD_DIR) "$(PREFIX)"

# Removes what `make install` put into PREFIX (when given; else into the
# prefix of the last `make install`) and the folders it made, once empty;
# refreshes the desktop's caches.
uninstall:
	@python3 scripts/uninstall.py $(BUILD_DIR) $(if $(filter-out file,$(origin PREFIX)),"$(PREFIX)")

# The Debian package of the built tree (keltrane_<version>_<arch>.deb in the build folder).
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log
