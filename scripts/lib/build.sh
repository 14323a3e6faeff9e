# Builds the front end (when present) and the back end into build/. Sourced by scripts/run and scripts/test.
quorin_build() {
  local root=$1
  if [ -f "$root/ui/package.json" ]; then
    (cd "$root/ui" && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; } && npm run build)
  fi
  local jobs=${QUORIN_JOBS:-$(nproc)}
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=${QUORIN_BUILD_TYPE:-RelWithDebInfo} ${QUORIN_CMAKE_ARGS:-} >/dev/null
  cmake --build "$root/build" -j "$jobs"
}
