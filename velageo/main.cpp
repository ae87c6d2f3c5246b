// velageo: one request for a parametrised surface (or, started as venageo,
// a curve), answered on standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "velageo/vela.h"

int main(int argc, char** argv) {
  using namespace velageo;
  begin_request("a");
  main_mul = new Multi;
  Minit(main_mul);
  select_program(argc, argv);
  read_cgi();
  init_funs();
  if (!quiet) {
    end_request();
    return 0;
  }
  FILE* f = open_definition_or_answer();
  read_def(f);
  fclose(f);
  if (prog_type == PROG_CURVE) vena(arg_filename);
  else vela(arg_filename);
  end_request();
  return 0;
}
