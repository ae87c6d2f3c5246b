// Runs the intake probe through the CGI harness.
#pragma once

#include "tests/support/cgi_harness.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Gives the exchange tests their two shared helpers: one packs a command line, environment,
// standard input and starting files into a request for the intake probe and hands back what the
// harness captured, the other checks the form of a date text. Tests compare the captured output
// exactly and use the date check where the text changes from run to run.
inline cgi_result run_probe(std::vector<std::string> args,
                            std::map<std::string, std::string> env = {}, std::string body = "",
                            std::map<std::string, std::string> files = {}) {
  cgi_request req;
  req.program = INTAKE_PROBE;
  req.args = std::move(args);
  req.env = std::move(env);
  req.body = std::move(body);
  req.files = std::move(files);
  return run_cgi(req);
}

inline const char reply_header[] = "Content-type: text/plain\n\n";

// True for the runtime's 19-character date text, e.g. "Wed Jun  3 21:49:08".
inline bool is_date_text(std::string_view s) {
  static const std::string_view days = "MonTueWedThuFriSatSun",
                                months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  auto in_list = [](std::string_view list, std::string_view name) {
    for (size_t i = 0; i + 3 <= list.size(); i += 3)
      if (list.substr(i, 3) == name) return true;
    return false;
  };
  auto digit = [&](size_t i) { return s[i] >= '0' && s[i] <= '9'; };
  // The length test comes first, so the && chain ends before a short text is indexed up to s[18].
  return s.size() == 19 && in_list(days, s.substr(0, 3)) && s[3] == ' ' &&
         in_list(months, s.substr(4, 3)) && s[7] == ' ' && (s[8] == ' ' || digit(8)) && digit(9) &&
         s[10] == ' ' && digit(11) && digit(12) && s[13] == ':' && digit(14) && digit(15) &&
         s[16] == ':' && digit(17) && digit(18);
}
