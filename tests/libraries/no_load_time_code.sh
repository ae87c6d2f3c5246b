#!/usr/bin/env bash
# No member of the archives given holds a dynamic initializer: the function
# that GCC and Clang name _GLOBAL__sub_I_<unit> and run before main, for a
# namespace-scope object whose constructor or destructor is not trivial (the
# destructor is registered there) or whose value is computed at run time.
# The sanitizers' own registration of globals bears other names
# (_sub_I_00099_1, asan.module_ctor).
# Usage: no_load_time_code.sh NM ARCHIVE...
set -euo pipefail
nm_tool=$1
shift
status=0
for lib in "$@"; do
  found=$("$nm_tool" -A "$lib" | grep -E ' [tT] _GLOBAL__sub_I_' || true)
  if [ -n "$found" ]; then
    echo "$found"
    status=1
  fi
done
if [ $status = 0 ]; then echo "no dynamic initializer in $# archives"; fi
exit $status
