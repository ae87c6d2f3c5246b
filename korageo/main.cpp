// korageo: one request for an algebraic surface, answered on standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "poly/init_funs.h"
#include "korageo/kora.h"
#include "korageo/korasettings.h"
#include "exchange/reply_frame.h"

int main() {
  using namespace korageo;
  begin_request("w");
  set_kora_defaults();
  read_vexo_xml();
  init_funs();
  read_file(arg_filename);
  kora();
  fputs("OK lets exit\n", stderr);
  end_request();
  return 0;
}
