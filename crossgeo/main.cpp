// crossgeo: one request to trace or clip a JVX geometry by the zero set of
// a function, answered on standard output.
#include <cstdio>

#include "crossgeo/cross.h"
#include "crossgeo/crossfuns.h"
#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"

int main() {
  using namespace crossgeo;
  begin_request("w");
  fputs("crossgeo\n", stderr);
  make_records();
  fputs("crossgeo A\n", stderr);
  read_vexo_xml();
  print_time_message("Crossgeo: done read_cgi");
  init_funs();
  FILE* file = open_definition_or_answer();
  read_def(file);
  fclose(file);
  intersect(intersect_flag == 0 ? 1 : 0, arg_filename);
  end_request();
  return 0;
}
