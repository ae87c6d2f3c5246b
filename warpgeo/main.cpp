// warpgeo: one request to map a JVX geometry, answered on standard output.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "warpgeo/warp.h"

int main() {
  using namespace warpgeo;
  reopen_error_file("w");
  read_vexo_xml();
  print_time_message("Warpgeo:");
  make_records();
  print_time_message("Warpgeo: done read_cgi");
  // Fills the records that make_records allocated, and declares the options that read_def then
  // looks up by name.
  init_funs();
  FILE* f = fopen(arg_filename, "r");
  if (f == nullptr) {
    fprintf(stderr, "Could not open %s\n", arg_filename);
    remove_temp_files();
    return -1;
  }
  // The result can go unread: a failed read sets main_mul->error, which transform tests before
  // writing a reply.
  read_def(f);
  fclose(f);
  print_time_message("Warpgeo: start transform");
  // Opens the definition again by path to echo it, so the file must still exist here.
  transform(arg_filename);
  fflush(stdout);
  remove_definition_file();
  print_time_message("Warpgeo: done");
  remove_temp_files();
  return 0;
}
