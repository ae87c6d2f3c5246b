// crossgeo: one request to trace or clip a JVX geometry by the zero set of
// a function, answered on standard output.
#include <cstdio>
#include <cstdlib>

#include "crossgeo/cross.h"
#include "crossgeo/crossfuns.h"
#include "exchange/GWcommon.h"
#include "exchange/platform.h"

int main() {
  using namespace crossgeo;
  reopen_error_file("w");
  fputs("crossgeo\n", stderr);
  make_records();
  fputs("crossgeo A\n", stderr);
  read_vexo_xml();
  print_time_message("Crossgeo: done read_cgi");
  init_funs();
  FILE* file = fopen(arg_filename, "r");
  if (!file) {
    fprintf(stderr, "Could not open %s\n", arg_filename);
    exit(-1);
  }
  read_def(file);
  fclose(file);
  intersect(intersect_flag == 0 ? 1 : 0, arg_filename);
  fflush(stdout);
  remove_definition_file();
  return 0;
}
