// zunageo from the form intake to the printed reply, on any request body.
#include <cstdio>

#include "eqn/eqnfunct.h"
#include "exchange/GWcommon.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"
#include "zunageo/zuna.h"

int fuzz_zunageo(const uint8_t* data, size_t size) {
  using namespace zunageo;
  eqn_funct* list = nullptr;
  timeout = 1000;
  edit_time = 0;
  reset_time_limit(initial_clock());
  laststring().clear();
  // A smaller memory bound than the program's keeps many runs in the
  // fuzzer's limit.
  pool_byte_limit = 1LL << 27;
  fuzz_reply reply = fuzz_run_request(data, size, [&list] {
    main_mul() = fuzz_multi_record(0);
    read_cgi();
    init_funs();
    list = base_funs;
    // Small levels and a short time limit keep a run quick; the program's
    // own bounds are tested by the normal suite.
    timeout = 1 + fuzz_wrap(timeout - 1, 300);
    if (!fuzz_read_definition(read_def)) return;
    fuzz_bound_option(main_mul(), "coarse", 8);
    fuzz_bound_option(main_mul(), "fine", 32);
    fuzz_bound_option(main_mul(), "faces", 64);
    fuzz_bound_option(main_mul(), "edges", 256);
    kora(arg_filename);
  });
  fuzz_clear_multi(main_mul());
  fuzz_finish_request(reply, list);
  return 0;
}
