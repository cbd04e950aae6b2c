# The two commands of the README: `make run` and `make test`; `make build` only builds.
APT_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev libasound2-dev libsndfile1-dev \
                libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev tmux python3 python3-mido alsa-utils man-db acl attr \
                kitty xvfb xdotool
BUILD := build
PREFIX ?= /usr/local
# make run keeps the songs in the user's data directory, safe from a cleaned build.
SONGS := $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/melodium/songs
# JOBS=N limits the parallel build and tests; every core by default.
JOBS ?= $(shell nproc)

.PHONY: run test build install deps configure

# The samples are copied in when the directory is first made, never over a song already there.
run: build
	@if [ ! -d "$(SONGS)" ]; then \
	  mkdir -p "$(SONGS)" && cp -rn examples/. "$(SONGS)/" && echo "Your songs are kept in $(SONGS)"; \
	fi
	cd "$(SONGS)" && "$(CURDIR)/$(BUILD)/melodium"

# The tests on real time (labelled real-time) run alone; the others in parallel on every core.
test: build
	ctest --preset default --timeout 600 -j $(JOBS)

build: configure
	cmake --build --preset default -j $(JOBS)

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
