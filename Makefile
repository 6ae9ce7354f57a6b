# make example   set up, build, and run vardo.a on the bundled example
# make build     set up and build the program, the libraries, the tests and the benchmarks
# make test      set up, build (with only the benchmark programs the README's blocks run), and run every test
# make sanitize  the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# make tsan      the tests of the thread pool, of the gradation and of the threaded steps of the split's reading and of the split built with ThreadSanitizer
# make nocad     the program and the tests built without OpenCASCADE (the CAD layer off), and the tests that see it run
# make alone     every source of the libraries, the program, the tests and the benchmarks compiled alone
#                (-Werror: the build in $(BUILD) compiles each of its files alone; the benchmarks syntax only)
BUILD ?= build
JOBS ?= $(shell nproc)
# The Release build fails on any warning (WERROR=OFF to build through them).
WERROR ?= ON
# Ninja when the machine has it (the set-up installs it), for a build directory not yet configured:
# a directory keeps the generator it was made with.
GEN = $$([ -f $(1)/CMakeCache.txt ] || ! command -v ninja >/dev/null 2>&1 || echo -G Ninja)
# The compiler cache hashes the paths below the repository root relative to it, so that clones share.
export CCACHE_BASEDIR ?= $(CURDIR)
# ThreadSanitizer programs run without address-space randomisation: GCC 12's ThreadSanitizer cannot
# place its shadow memory on kernels that randomise mmap with 32 bits (the test discovery of the
# build runs them too).
NORAND = $$(command -v setarch >/dev/null 2>&1 && echo setarch $$(uname -m) -R)

.PHONY: setup build example test sanitize tsan nocad alone clean

setup:
	@bash scripts/setup.sh

# The benchmark programs (bench/, run by hand) are built by "make build"; "make test" builds only
# those that the README's blocks run (its Readme tests run them), and "make alone" compiles each of
# their sources on its own.
BENCH ?= ON

# BUILD_OPTIONS: further settings of the build (those of "make alone" below).
build: setup
	cmake -S . -B $(BUILD) $(call GEN,$(BUILD)) -DCMAKE_BUILD_TYPE=Release -DVARDO_WERROR=$(WERROR) -DVARDO_BENCH=$(BENCH) $(BUILD_OPTIONS)
	cmake --build $(BUILD) -j $(JOBS)

example: build
	bash examples/run.sh $(abspath $(BUILD))/vardo.a

# The README test's lines from the tests' log, each block a build leaves out named with the reason
# and the count of blocks run: ctest shows a passing test's output only on failure. The recipe
# keeps ctest's status.
README_BLOCKS = s=$$?; grep -h '^Readme: ' Testing/Temporary/LastTest.log 2>/dev/null; exit $$s

test: BENCH = OFF
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS); $(README_BLOCKS)

# The test programs' own code is not instrumented: with a plain build configured in $(BUILD), the
# sanitizer build links that build's test objects (brought up to date first) instead of compiling
# them again.
# The instrumented libraries are compiled with -Og: a sixth less compile time than -O1, for tests
# that run about a tenth slower.
sanitize: setup
	if [ -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) && cmake --build $(BUILD) -j $(JOBS) --target vardo_test_objects; fi
	cmake -S . -B build-san $(call GEN,build-san) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1" -DVARDO_SANITIZE=ON -DVARDO_BENCH=OFF -DVARDO_TEST_OBJECTS_FROM=$$([ -f $(BUILD)/CMakeCache.txt ] && echo $(abspath $(BUILD)))
	cmake --build build-san -j $(JOBS)
	cd build-san && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS); $(README_BLOCKS)

tsan: setup
	cmake -S . -B build-tsan $(call GEN,build-tsan) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DVARDO_TSAN=ON -DVARDO_BENCH=OFF
	$(NORAND) cmake --build build-tsan -j $(JOBS) --target vardo_tsan_tests
	cd build-tsan && $(NORAND) ctest --output-on-failure -j $(JOBS)

# The build without the CAD kernel, as on a machine without OpenCASCADE's packages: every object that
# does not build models compiles as in the plain build (the compiler cache gives them back). Beside
# the CAD layer's loader, only the test files that name VARDO_HAS_OCCT (they build or read models
# through the kernel) or ask the program whether it has the kernel compile or run otherwise: the
# tests run are those of the CAD layer's program and of those files (scripts/cad_tests.py); every
# other test is the plain build's code over the same libraries, which "make test" runs.
# It compiles in unity batches or file by file as the plain build in $(BUILD) does (after "make
# alone", file by file), so that the compiler cache has those objects.
PLAIN_UNITY = $$(v=$$(sed -n 's/^VARDO_UNITY:BOOL=//p' $(BUILD)/CMakeCache.txt 2>/dev/null); echo $${v:-ON})
nocad: setup
	cmake -S . -B build-nocad $(call GEN,build-nocad) -DCMAKE_BUILD_TYPE=Release -DVARDO_WERROR=ON -DVARDO_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_OpenCASCADE=ON -DVARDO_UNITY=$(PLAIN_UNITY)
	cmake --build build-nocad -j $(JOBS)
	cd build-nocad && ctest --output-on-failure -j $(JOBS) -L '^test_cad$$'
	cd build-nocad && ctest --output-on-failure -j $(JOBS) -LE '^test_cad$$' -R "$$(python3 ../scripts/cad_tests.py ../tests)"; $(README_BLOCKS)

# The build merges each folder's sources into unity batches; here every file is compiled on its own,
# so that a file that does not include what it uses fails. The build in $(BUILD), configured as
# "make test" configures it but with every source compiled alone (VARDO_UNITY and VARDO_TEST_UNITY
# off) and with -Werror, compiles the libraries, the program, the tests and their fixtures: those
# objects are the check, and "make test" then only runs the tests. The sources that build does not
# compile (the benchmarks) are compiled syntax only from the compile database of build-alone, which
# lists every source with its own command.
alone: WERROR = ON
alone: BENCH = OFF
alone: BUILD_OPTIONS = -DVARDO_UNITY=OFF -DVARDO_TEST_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
alone: build
	cmake -S . -B build-alone $(call GEN,build-alone) -DCMAKE_BUILD_TYPE=Release -DVARDO_UNITY=OFF -DVARDO_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=ON -DVARDO_BENCH=ON
	python3 scripts/compile_alone.py build-alone -j $(JOBS) --built $(BUILD)

clean:
	rm -rf $(BUILD) build-san build-tsan build-nocad build-alone
