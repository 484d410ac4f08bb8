# The two set-up commands are `make run` and `make test`; both install what
# is missing first (scripts/bootstrap) and build with CMake and Ninja.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all run test bench tsan bootstrap build configure clean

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

clean:
	rm -rf $(BUILD_DIR) build-bench build-tsan *.configure.log
