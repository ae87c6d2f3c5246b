// Reading definitions into the intersection program's records as the
// program does: each text a file of its own, opened, read and closed before
// the next.
#pragma once
#include <cstdio>
#include <string>

#include "crossgeo/crossfuns.h"

inline int read_text(int (*reader)(FILE*, Multi*), Multi* m, const std::string& text) {
  FILE* file = tmpfile();
  fputs(text.c_str(), file);
  rewind(file);
  int ok = reader(file, m);
  fclose(file);
  return ok;
}

// The main definition.
inline int read_main(const std::string& text) {
  return read_text([](FILE* f, Multi*) { return crossgeo::read_def(f); }, nullptr, text);
}
