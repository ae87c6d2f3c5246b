// The fixed texts that open the programs' replies.
#pragma once

#include <string>

// The CGI header of every reply: its content type and the empty line.
inline const std::string kHeader = "Content-type: text/plain\n\n";
// The status line before a document.
inline const std::string kOk = "OK Surface sucessfully calculated\n";
