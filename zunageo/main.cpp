// zunageo: one request for an implicit surface, answered on standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "zunageo/zuna.h"

int main() {
  using namespace zunageo;
  begin_request("a");
  main_mul() = new Multi;
  Minit(main_mul());
  read_cgi();
  init_funs();
  FILE* def = open_definition_or_answer();
  read_def(def);
  fclose(def);
  kora(arg_filename);
  end_request();
  return 0;
}
