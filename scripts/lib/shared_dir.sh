# Sourced by the scripts: the real workbooks and ONIX schemas live outside the repository, in
# $FENDRIL_SHARED_DIR, else beside the checkout, else in the workplace folder; exported when found.
if [ -z "${FENDRIL_SHARED_DIR:-}" ]; then
  for candidate in "$(pwd)/../shared" /work/shared; do
    if [ -d "$candidate/onix-schemas" ]; then export FENDRIL_SHARED_DIR=$(cd "$candidate" && pwd); break; fi
  done
fi
shared_cmake_args=()
if [ -n "${FENDRIL_SHARED_DIR:-}" ]; then
  shared_cmake_args=(-DFENDRIL_SHARED_DIR="$FENDRIL_SHARED_DIR" -DONIX_SCHEMA_DIR="$FENDRIL_SHARED_DIR/onix-schemas")
fi
