// filageo: one request for integral curves from the points of a JVX
// geometry, answered on standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "filageo/fila.h"

int main() {
  using namespace filageo;
  begin_request("a");
  main_mul = new Multi;
  Minit(main_mul);
  vela_mul = new Multi;
  Minit(vela_mul);
  vela_trans = new MTrans;
  fputs("filageo A\n", stderr);
  read_vexo_xml();
  print_time_message("filageo: done read_cgi");
  init_funs();
  FILE* def = open_definition_or_answer();
  read_def(def);
  fclose(def);
  int_curve(arg_filename);
  end_request();
  return 0;
}
