// kiro3geo: one request for an algebraic curve in space, answered on
// standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "kiro3geo/kiro3.h"
#include "kiro3geo/kiro3settings.h"
#include "poly/init_funs.h"

int main() {
  using namespace kiro3geo;
  begin_request("a");
  set_kiro3_defaults();
  read_cgi();
  init_funs();
  read_file(arg_filename);
  kiro3();
  end_request();
  return 0;
}
