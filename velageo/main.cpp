// velageo: one request for a parametrised surface (or, started as venageo,
// a curve), answered on standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "velageo/vela.h"

int main(int argc, char** argv) {
  using namespace velageo;
  reopen_error_file("a");
  main_mul = new Multi;
  Minit(main_mul);
  select_program(argc, argv);
  read_cgi();
  init_funs();
  if (!quiet) {
    remove_definition_file();
    return 0;
  }
  FILE* f = fopen(arg_filename, "r");
  if (f == nullptr) {
    fprintf(stderr, "Could not open %s\n", arg_filename);
    remove_definition_file();
    return -1;
  }
  read_def(f);
  fclose(f);
  if (prog_type == PROG_CURVE) vena(arg_filename);
  else vela(arg_filename);
  fflush(stdout);
  remove_definition_file();
  return 0;
}
