// crossgeo from the section intake (the definition section and the JVX
// document after it) to the printed reply, on any request body.
#include <cstdio>

#include "crossgeo/cross.h"
#include "crossgeo/crossfuns.h"
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"

int fuzz_crossgeo(const uint8_t* data, size_t size) {
  using namespace crossgeo;
  intersect_flag = 1;
  vrml_version = 3;
  jvx = nullptr;
  tolerance = 1e-7;
  max_itt = 20;
  intersect_sign = 1.0;
  global_mode = OP_NONE;
  global_orient = UNORIENTED;
  global_cols = 0;
  fuzz_reply reply = fuzz_run_request(data, size, [] {
    make_records();
    read_vexo_xml();
    init_funs();
    if (!fuzz_read_definition(read_def)) return;
    // Short zero searches keep a run quick.
    fuzz_bound_option(main_mul, "itterations", 50);
    intersect(intersect_flag == 0 ? 1 : 0, arg_filename);
  });
  release_jvx_nodes();
  jvx = nullptr;
  for (Multi* m : {main_mul, vela_mul, vena_mul, zuna_mul})
    if (m) Mclear(m);
  // The curve link is shared with warpgeo's callback: none is left behind.
  delete ::vena_trans;
  ::vena_trans = nullptr;
  fuzz_finish_request(reply, function_list());
  return 0;
}
