# Sourced by the editor tests: `skip WHY` exits 77, which ctest reports as skipped, but under
# CI=true, where every tool is installed and a test that cannot run is a failure.
skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL $1 (under CI=true nothing is skipped)"
    exit 1
  fi
  echo "$1: skipped"
  exit 77
}
