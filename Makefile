# The two commands of a fresh Debian 12 machine: `make run` starts the panel, `make test`
# builds it and runs every test. Both install the Debian packages that are missing first.

BUILD ?= build
SANITIZE ?= OFF

# What the build and the tests need from Debian.
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libncurses-dev \
            libasound2-dev libasound2-plugins libcups2-dev libvterm-dev tmux sox \
            cups cups-client dialog strace clang libclang-rt-14-dev

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: run test deps build bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DZOK_SANITIZE=$(SANITIZE) >/dev/null
	@cmake --build $(BUILD)

run: build
	./$(BUILD)/zokprint

test: build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD)
