// kirogeo from the form intake to the printed reply, on any request body.
#include "eqn/eqn.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"
#include "kirogeo/kiro.h"
#include "kirogeo/kirosettings.h"
#include "kirogeo/mar.h"
#include "poly/init_funs.h"

namespace {

// The output files, which the process's exit would close, closed whichever
// way the request ends.
struct curve_files {
  ~curve_files() {
    close_temp_file(kirogeo::vect_file());
    close_temp_file(kirogeo::ifs_coords_file());
    close_temp_file(kirogeo::ifs_index_file());
  }
};

}  // namespace

int fuzz_kirogeo(const uint8_t* data, size_t size) {
  using namespace kirogeo;
  fuzz_reply reply = fuzz_run_request(data, size, [] {
    curve_files files;
    set_kiro_defaults();
    read_cgi();
    init_funs();
    if (!fuzz_read_definition(read_file)) return;
    // Small levels keep a run quick; the program's own bounds are tested by
    // the normal suite.
    RESOLUTION = 1 + fuzz_wrap(RESOLUTION - 1, 64);
    LINK_FACE_LEVEL = 1 + fuzz_wrap(LINK_FACE_LEVEL - 1, 256);
    kiro();
  });
  fuzz_clear_alg_def(kiro_def);
  fuzz_finish_request(reply, funlist);
  return 0;
}
