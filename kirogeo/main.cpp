// kirogeo: one request for a plane algebraic curve, answered on standard
// output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "kirogeo/kiro.h"
#include "kirogeo/kirosettings.h"
#include "poly/init_funs.h"

int main() {
  using namespace kirogeo;
  reopen_error_file("a");
  set_kiro_defaults();
  read_cgi();
  init_funs();
  read_file(arg_filename);
  kiro();
  fflush(stdout);
  remove_definition_file();
  remove_temp_files();
  return 0;
}
