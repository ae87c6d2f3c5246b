// libFuzzer driver of one entry point (chosen by VEXO_FUZZ_ENTRY).
#include "fuzz/targets/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return VEXO_FUZZ_ENTRY(data, size);
}
