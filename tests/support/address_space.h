// Lowers the address-space limit of a test process so that an allocation
// path meets its failure at once; not in the sanitizer build, whose shadow
// memory needs far more room.
#pragma once
#if !defined(__SANITIZE_ADDRESS__)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

// Leaves the process extra bytes of address space past what it holds.
inline void limit_address_space(long long extra) {
  long long pages = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%lld", &pages) != 1) pages = 0;
    fclose(f);
  }
  const rlim_t bytes = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + extra);
  struct rlimit limit = {bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
}
#endif
