// warpgeo: one request to map a JVX geometry, answered on standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "warpgeo/warp.h"

int main() {
  using namespace warpgeo;
  begin_request("w");
  read_vexo_xml();
  print_time_message("Warpgeo:");
  // Nothing is read or computed for an output version that is not written.
  if (!version_written()) {
    end_request();
    return 0;
  }
  make_records();
  print_time_message("Warpgeo: done read_cgi");
  init_funs();
  FILE* f = open_definition_or_answer();
  read_def(f);
  fclose(f);
  print_time_message("Warpgeo: start transform");
  transform(arg_filename);
  fflush(stdout);
  print_time_message("Warpgeo: done");
  end_request();
  return 0;
}
