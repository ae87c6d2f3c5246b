// korageo from the section intake to the printed reply, on any request body.
#include <string>

#include "eqn/eqn.h"

#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"
#include "korageo/kora.h"
#include "korageo/korasettings.h"
#include "korageo/plotjvx.h"
#include "poly/init_funs.h"

namespace {

// The output files, which the process's exit would close, closed by the
// program's own call whichever way the request ends.
struct oogl_files {
  ~oogl_files() { korageo::remove_oogl_files(); }
};

}  // namespace

int fuzz_korageo(const uint8_t* data, size_t size) {
  using namespace korageo;
  fuzz_reply reply = fuzz_run_request(data, size, [] {
    oogl_files files;
    set_kora_defaults();
    read_vexo_xml();
    init_funs();
    if (!fuzz_read_definition(read_file)) return;
    // Small levels and a short time limit keep a run quick; the program's
    // own bounds are tested by the normal suite.
    RESOLUTION = 1 + fuzz_wrap(RESOLUTION - 1, 8);
    LINK_SING_LEVEL = 1 + fuzz_wrap(LINK_SING_LEVEL - 1, 32);
    LINK_FACE_LEVEL = 1 + fuzz_wrap(LINK_FACE_LEVEL - 1, 64);
    SUPER_FINE = 1 + fuzz_wrap(SUPER_FINE - 1, 256);
    timeout = 1 + fuzz_wrap(timeout - 1, 300);
    kora();
  });

  // The definition of this run goes, with the parameters it would hand on.
  fuzz_clear_alg_def(kora_def);
  fuzz_finish_request(reply, funlist);
  return 0;
}
