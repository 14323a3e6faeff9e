# Debian packages the build, the program and the test suites need. Sourced by scripts/run and scripts/test.
QUORIN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libsimdjson-dev libpcre2-dev libicu-dev libssl-dev libcurl4-openssl-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-tools-dev
  nodejs npm
  poppler-utils xdg-utils
  xvfb xauth trayer
  chromium fonts-noto-cjk fonts-wqy-microhei
)

# Installs whatever is missing; a no-op when everything is there.
quorin_install_packages() {
  local missing=()
  for p in "${QUORIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # Node.js may come from outside Debian's archive; accept any working node and npm.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local keep=()
    for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || keep+=("$p"); done
    missing=("${keep[@]}")
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
