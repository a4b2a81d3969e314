# Sourced by the benches: install_packages PKG... installs the Debian packages named (as root),
# or says the install line and ends the bench.
install_packages() {
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
  else
    echo "needs: sudo apt-get install -y $*" >&2
    exit 1
  fi
}
