// The JVX reply of a hostile request: a status head, then a document that a
// real XML parser reads (kept apart from hostile.h, which needs no expat).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/cgi_harness.h"
#include "tests/support/mesh_check.h"

// Accepts a reply whose text before "<?xml" ends with one of the heads and
// whose document is well-formed.
inline std::function<bool(const cgi_result&)> reply_jvx_after(std::vector<std::string> heads) {
  return [heads = std::move(heads)](const cgi_result& r) {
    const size_t at = r.out.find("<?xml");
    if (at == std::string::npos) return false;
    bool head_ok = false;
    for (const std::string& h : heads)
      head_ok = head_ok || (at >= h.size() && r.out.compare(at - h.size(), h.size(), h) == 0);
    return head_ok && parse_jvx_reply(r.out).well_formed;
  };
}
