# The two commands of the README: `make run` and `make test`; `make build` only builds.
APT_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev libasound2-dev libsndfile1-dev \
                libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev tmux python3 alsa-utils man-db acl attr
BUILD := build
PREFIX ?= /usr/local
SONGS := $(BUILD)/songs

.PHONY: run test build install deps configure

run: build
	@mkdir -p $(SONGS)
	@cp -rn examples/. $(SONGS)/
	cd $(SONGS) && ../melodium

# The tests on real time (labelled real-time) run alone; the others in parallel on every core.
test: build
	ctest --preset default --timeout 600 -j $(shell nproc)

build: configure
	cmake --build --preset default

# The programs, manual pages and sample songs under $(PREFIX); DESTDIR stages them elsewhere.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

configure: deps
	@test -f $(BUILD)/build.ninja || cmake --preset default

# Installs what is missing when run as root; otherwise tells the line to run.
deps:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages. Install them with:"; \
	    echo "  sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi
