# Shared by run.sh and test.sh: installs the Debian packages the project needs when they are missing.
# shellcheck shell=bash

WARD_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-charts-dev libqt6opengl6-dev libgl-dev
  libqt6sql6-sqlite
  libsodium-dev libsqlite3-dev libpq-dev
  fonts-liberation fonts-dejavu-core
)
WARD_TEST_PACKAGES=(postgresql openssl xvfb xauth xdotool poppler-utils x11-utils nodejs desktop-file-utils appstream
                    man-db dpkg-dev lintian devscripts file at-spi2-core python3-pyatspi dbus-daemon)
# docs/make-screenshots.sh drives the program under a virtual display (sqlite3 holds the database
# busy for the picture of the waiting window).
WARD_DOCS_PACKAGES=(xvfb xauth xdotool imagemagick x11-utils sqlite3)

ward_install_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
