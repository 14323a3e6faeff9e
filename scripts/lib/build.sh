# Configures and builds into build/: the given targets, or everything. The build itself installs
# the front end's packages and bundles it when its sources or lockfile changed (src/shell).
# Sourced by scripts/run and scripts/test.
quorin_build() {
  local root=$1
  shift
  local jobs=${QUORIN_JOBS:-$(nproc)}
  # Configured once, or again for settings given; the build itself configures again when a
  # CMakeLists.txt changes.
  if [ ! -f "$root/build/build.ninja" ] || [ -n "${QUORIN_CMAKE_ARGS:-}${QUORIN_BUILD_TYPE:-}" ]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=${QUORIN_BUILD_TYPE:-RelWithDebInfo} ${QUORIN_CMAKE_ARGS:-} >/dev/null
  fi
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$root/build" -j "$jobs" "${targets[@]}"
}
