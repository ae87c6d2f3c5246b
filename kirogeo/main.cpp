// kirogeo: one request for a plane algebraic curve, answered on standard
// output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "kirogeo/kiro.h"
#include "kirogeo/kirosettings.h"
#include "poly/init_funs.h"

int main() {
  using namespace kirogeo;
  begin_request("a");
  set_kiro_defaults();
  read_cgi();
  init_funs();
  read_file(arg_filename);
  kiro();
  end_request();
  return 0;
}
