// velageo and venageo from the form intake to the printed reply, on any
// request body.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"
#include "velageo/vela.h"

namespace {

// As main does under the program name given.
void run_vela(const uint8_t* data, size_t size, const char* program) {
  using namespace velageo;
  prog_type = PROG_SURFACE;
  vrml_version = 1;
  edit_time = 0;
  quiet = 1;
  fuzz_reply reply = fuzz_run_request(data, size, [program] {
    main_mul = fuzz_multi_record(0);
    char name[16];
    snprintf(name, sizeof name, "%s", program);
    char* argv[] = {name, nullptr};
    select_program(1, argv);
    read_cgi();
    init_funs();
    if (!fuzz_read_definition(read_def)) return;
    // Grids of a few hundred points keep a run quick; the program's own
    // bounds are tested by the normal suite.
    fuzz_bound_option(main_mul, "steps1", 24);
    fuzz_bound_option(main_mul, "steps2", 24);
    fuzz_bound_option(main_mul, "steps", 600);
    if (prog_type == PROG_CURVE) vena(arg_filename);
    else vela(arg_filename);
  });
  fuzz_clear_multi(main_mul);
  fuzz_finish_request(reply, funlist);
}

}  // namespace

int fuzz_velageo(const uint8_t* data, size_t size) {
  run_vela(data, size, "velageo");
  return 0;
}

int fuzz_venageo(const uint8_t* data, size_t size) {
  run_vela(data, size, "venageo");
  return 0;
}
