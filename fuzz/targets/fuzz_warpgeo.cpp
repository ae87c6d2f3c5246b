// warpgeo from the section intake (the definition section and the JVX
// document after it) to the printed reply, on any request body.
#include <cstdio>

#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"
#include "multi/vena_cb.h"
#include "warpgeo/warp.h"

int fuzz_warpgeo(const uint8_t* data, size_t size) {
  using namespace warpgeo;
  global_mode = OP_NONE;
  global_cols = -1;
  global_normals = 1;
  global_dim = 3;
  clipmax = 1000;
  jvx = nullptr;
  vrml_version = 3;
  quiet = 1;
  fuzz_reply reply = fuzz_run_request(data, size, [] {
    // The records of make_records.
    main_mul = fuzz_multi_record(0);
    vela_mul = fuzz_multi_record(1);
    vena_mul = fuzz_multi_record(2);
    vela_trans = fuzz_mtrans_record(0);
    vena_trans = fuzz_mtrans_record(1);
    read_vexo_xml();
    init_funs();
    if (!fuzz_read_definition(read_def)) return;
    transform(arg_filename);
  });
  release_jvx_nodes();
  jvx = nullptr;
  for (Multi* m : {main_mul, vela_mul, vena_mul}) fuzz_clear_multi(m);
  // The curve link is shared with crossgeo, which makes its own.
  vena_trans = nullptr;
  fuzz_finish_request(reply, funlist);
  return 0;
}
