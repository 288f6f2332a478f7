# Sourced by every script that needs the release player: one tree, configured one way, so the README's player
# command, CI's player check, the damaged-level check and the measurements share build/release. The libraries
# compile in batches of files (KORVA_JUMBO), which halves the cold build on a two-core machine.
release_tree=build/release

# Configures build/release; extra arguments go to cmake.
release_configure() {
  cmake -S . -B "$release_tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVA_BUILD_TESTS=OFF -DKORVA_JUMBO=ON "$@"
}
