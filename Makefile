# The two commands a new user types: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SANITIZE_BUILD ?= build-sanitize

.PHONY: setup configure build test test-sanitize demo bench budget clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The metal flavour with AddressSanitizer and UndefinedBehaviorSanitizer, in its own build folder.
test-sanitize: setup
	@bash scripts/test-sanitize.sh $(SANITIZE_BUILD) $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)

bench: build
	@bash scripts/bench.sh $(BUILD)

# What CI costs: both lanes from scratch, with an empty compiler cache (scripts/ci-budget.sh);
# CORES=0,1 runs them on those CPUs alone.
budget:
	@bash scripts/ci-budget.sh $(if $(CORES),--cores $(CORES))

clean:
	@rm -rf $(BUILD)
