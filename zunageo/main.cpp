// zunageo: one request for an implicit surface, answered on standard output.
#include <cstdio>
#include <cstdlib>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "zunageo/zuna.h"

int main() {
  using namespace zunageo;
  reopen_error_file("a");
  main_mul() = new Multi;
  Minit(main_mul());
  read_cgi();
  init_funs();
  FILE* def = fopen(arg_filename, "r");
  if (!def) {
    fprintf(stderr, "Could not open %s\n", arg_filename);
    remove_temp_files();
    exit(-1);
  }
  read_def(def);
  fclose(def);
  kora(arg_filename);
  remove_definition_file();
  remove_temp_files();
  return 0;
}
