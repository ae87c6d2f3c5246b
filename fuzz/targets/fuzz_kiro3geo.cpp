// kiro3geo from the form intake to the printed reply, on any request body.
#include "eqn/eqn.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"
#include "kiro3geo/kiro3.h"
#include "kiro3geo/kiro3settings.h"
#include "kiro3geo/plotoogl.h"
#include "poly/init_funs.h"

namespace {

// The output files, which the process's exit would close, closed whichever
// way the request ends.
struct vect_files {
  ~vect_files() {
    close_temp_file(kiro3geo::vect_file());
    close_temp_file(kiro3geo::second_file());
  }
};

}  // namespace

int fuzz_kiro3geo(const uint8_t* data, size_t size) {
  using namespace kiro3geo;
  fuzz_reply reply = fuzz_run_request(data, size, [] {
    vect_files files;
    set_kiro3_defaults();
    read_cgi();
    init_funs();
    if (!fuzz_read_definition(read_file)) return;
    // The fuzzer runs the program without the request's ceilings: small
    // levels keep a run quick (a curve whose equations vanish everywhere is
    // slow at the program's levels); the program's own bounds are tested by
    // the normal suite.
    RESOLUTION = 1 + fuzz_wrap(RESOLUTION - 1, 2);
    LINK_SING_LEVEL = 1 + fuzz_wrap(LINK_SING_LEVEL - 1, 8);
    LINK_FACE_LEVEL = 1 + fuzz_wrap(LINK_FACE_LEVEL - 1, 16);
    SUPER_FINE = 1 + fuzz_wrap(SUPER_FINE - 1, 32);
    kiro3();
  });
  fuzz_clear_alg_def(kiro3_def);
  fuzz_finish_request(reply, funlist);
  return 0;
}
