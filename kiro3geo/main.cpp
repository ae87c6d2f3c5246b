// kiro3geo: one request for an algebraic curve in space, answered on
// standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "kiro3geo/kiro3.h"
#include "kiro3geo/kiro3settings.h"
#include "poly/init_funs.h"

int main() {
  using namespace kiro3geo;
  reopen_error_file("a");
  set_kiro3_defaults();
  read_cgi();
  init_funs();
  read_file(arg_filename);
  kiro3();
  fflush(stdout);
  remove_definition_file();
  remove_temp_files();
  return 0;
}
