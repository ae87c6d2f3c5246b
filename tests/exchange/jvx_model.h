// The valid model document of the JVX tests and the change helper.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline const std::string jvx_model =
    "<jvx-model>\n"
    " <title>t</title>\n"
    " <geometries>\n"
    "  <geometry>\n"
    "   <pointSet dim=\"3\"><points><p>0 0 0</p><p>1 0 0</p><p>0 1 0</p></points></pointSet>\n"
    "   <faceSet><faces><f>0 1 2</f></faces></faceSet>\n"
    "  </geometry>\n"
    " </geometries>\n"
    "</jvx-model>\n";

// doc with the first occurrence of from replaced by to.
inline std::string with(std::string doc, const std::string& from, const std::string& to) {
  size_t at = doc.find(from);
  if (at == std::string::npos)
    ADD_FAILURE() << "not in the document: " << from;
  else
    doc.replace(at, from.size(), to);
  return doc;
}
