# Sourced by the scripts: the real workbooks and ONIX schemas live outside the repository, in
# $FENDRIL_SHARED_DIR, else in the folder "shared" beside the checkout; exported when found.
if [ -z "${FENDRIL_SHARED_DIR:-}" ] && [ -d "$(pwd)/../shared" ]; then
  export FENDRIL_SHARED_DIR=$(cd "$(pwd)/../shared" && pwd)
fi
shared_cmake_args=()
if [ -n "${FENDRIL_SHARED_DIR:-}" ]; then
  shared_cmake_args=(-DFENDRIL_SHARED_DIR="$FENDRIL_SHARED_DIR" -DONIX_SCHEMA_DIR="$FENDRIL_SHARED_DIR/onix-schemas")
fi
