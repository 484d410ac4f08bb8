# The two set-up commands are `make run` and `make test`; both install what
# is missing first (scripts/bootstrap) and build with CMake and Ninja.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all run test bench tsan fuzz bootstrap build configure clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) > $(BUILD_DIR).configure.log 2>&1 \
	  || { cat $(BUILD_DIR).configure.log; exit 1; }

build: configure
	@ninja -C $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

run: build
	@scripts/run-sim $(BUILD_DIR)

bench: bootstrap
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_BENCH=ON $(CMAKE_FLAGS) > build-bench.configure.log
	@ninja -C build-bench -j $(JOBS)
	@scripts/run-bench build-bench

# The whole suite under ThreadSanitizer, in its own build folder.
tsan: bootstrap
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE_THREAD=ON $(CMAKE_FLAGS) > build-tsan.configure.log
	@ninja -C build-tsan
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS) $(if $(LABEL),-L $(LABEL),)

# The fuzz targets (fuzz/) under clang with libFuzzer, AddressSanitizer and
# UBSan, in their own build folder; each runs FUZZ_SECONDS (FUZZ_TARGETS
# picks some, e.g. FUZZ_TARGETS="schema_draft4 wire_format").
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
fuzz: bootstrap
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Dev -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 $(CMAKE_FLAGS) > build-fuzz.configure.log \
	  || { cat build-fuzz.configure.log; exit 1; }
	@ninja -C build-fuzz -j $(JOBS) $(addprefix fuzz_,$(or $(FUZZ_TARGETS),$(notdir $(wildcard fuzz/corpus/*))))
	@fuzz/run build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR) build-bench build-tsan build-fuzz *.configure.log
