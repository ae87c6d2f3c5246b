// filageo: one request for integral curves from the points of a JVX
// geometry, answered on standard output.
#include <cstdio>
#include <cstdlib>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "filageo/fila.h"

int main() {
  using namespace filageo;
  reopen_error_file("a");
  main_mul = new Multi;
  Minit(main_mul);
  vela_mul = new Multi;
  Minit(vela_mul);
  vela_trans = new MTrans;
  fputs("filageo A\n", stderr);
  read_vexo_xml();
  print_time_message("filageo: done read_cgi");
  init_funs();
  FILE* def = fopen(arg_filename, "r");
  if (!def) {
    fprintf(stderr, "Could not open %s\n", arg_filename);
    remove_definition_file();
    exit(-1);
  }
  read_def(def);
  fclose(def);
  int_curve(arg_filename);
  fflush(stdout);
  remove_definition_file();
  remove_temp_files();
  return 0;
}
