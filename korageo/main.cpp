// korageo: one request for an algebraic surface, answered on standard output.
#include <cstdio>
#include <cstdlib>

#include "exchange/GWcommon.h"
#include "poly/init_funs.h"
#include "korageo/kora.h"
#include "korageo/korasettings.h"
#include "exchange/platform.h"

int main() {
  using namespace korageo;
  reopen_error_file("w");
  set_kora_defaults();
  read_vexo_xml();
  init_funs();
  read_file(arg_filename);
  kora();
  fflush(stdout);
  remove_definition_file();
  fputs("OK lets exit\n", stderr);
  remove_temp_files();
  return 0;
}
