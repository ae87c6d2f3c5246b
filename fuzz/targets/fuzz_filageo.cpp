// filageo from the section intake (the definition section and the JVX
// document after it) to the printed reply, on any request body.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "filageo/fila.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"

int fuzz_filageo(const uint8_t* data, size_t size) {
  using namespace filageo;
  global_mode = OP_NONE;
  global_oriented = ORIENTED;
  global_dim = 3;
  clipmax = 1000;
  jvx = nullptr;
  quiet = 1;
  for (double& v : itt_vec) v = 1;
  curve_points().clear();
  line_lengths().clear();
  fuzz_reply reply = fuzz_run_request(data, size, [] {
    main_mul = fuzz_multi_record(0);
    vela_mul = fuzz_multi_record(1);
    vela_trans = fuzz_mtrans_record(0);
    read_vexo_xml();
    init_funs();
    if (!fuzz_read_definition(read_def)) return;
    // Short lines keep a run quick; the program's own point budget is
    // tested by the normal suite.
    fuzz_bound_option(main_mul, "num_steps", 200);
    int_curve(arg_filename);
  });
  release_jvx_nodes();
  jvx = nullptr;
  for (Multi* m : {main_mul, vela_mul}) fuzz_clear_multi(m);
  fuzz_finish_request(reply, funlist);
  return 0;
}
