# The two commands of a fresh Debian 12 machine: `make run` starts the panel, `make test`
# builds it and runs every test. Both install the Debian packages that are missing first.

BUILD ?= build
SANITIZE ?= OFF

# What the build and the tests need from Debian.
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libncurses-dev \
            libasound2-dev libasound2-plugins libcups2-dev libvterm-dev tmux sox \
            cups cups-client dialog strace clang libclang-rt-14-dev \
            dpkg-dev file lintian man-db

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: run test deps build bench clean install deb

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

# `make bench`: zokprint against dialog on one pseudo-terminal, one table of both (minutes).
bench: build
	./$(BUILD)/bench/zok_bench ./$(BUILD)/zokprint

clean:
	rm -rf $(BUILD)

# `make install`: builds the program and its manual page and puts them under PREFIX (in DESTDIR
# when given), through sudo when that place is not writable.
PREFIX ?= /usr/local

install: deps
	@cmake -S . -B $(BUILD) -G Ninja -DZOK_SANITIZE=$(SANITIZE) >/dev/null
	@cmake --build $(BUILD) --target zokprint zokprint_manpage
	@dest="$(DESTDIR)$(PREFIX)"; while [ ! -e "$$dest" ]; do dest=$$(dirname "$$dest"); done; \
	if [ -w "$$dest" ]; then s=; else s="$(SUDO)"; fi; \
	$$s env DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make deb`: the Debian package, built in its own tree with Debian's hardening flags.
DEB_BUILD ?= build-deb
deb_flags = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1))

deb: deps
	@cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DZOK_SANITIZE=OFF \
	  -DCMAKE_CXX_FLAGS="$(call deb_flags,CPPFLAGS) $(call deb_flags,CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(call deb_flags,LDFLAGS)" >/dev/null
	@cmake --build $(DEB_BUILD) --target zokprint zokprint_manpage zokprint_changelog
	@rm -f $(DEB_BUILD)/*.deb
	@cd $(DEB_BUILD) && cpack -G DEB
