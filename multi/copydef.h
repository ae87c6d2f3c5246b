// The definition echo: the definition file copied into a reply, statement by
// statement, as the user wrote it, without the settings the option echo
// (fprint_Mopts) writes afterwards.
#pragma once
#include <cstdio>
#include <string>

#include "multi/Multi.h"

// The syntax of the reply the echo is written into.
enum echo_syntax {
  ECHO_OOGL,  // as read, comments with "<" and ">" as entities
  ECHO_JVX,   // XML character data of an ISO-8859-1 document (xml_escape):
              // "&", "<", ">" as entities everywhere, UTF-8 text in
              // ISO-8859-1 with "&#N;" above 255, control bytes XML cannot
              // hold left out
};

// The echo of the definition file in, read from its current position to its
// end: the first leading statements unchanged, then every later statement
// that is no option, variable or parameter assignment of m, its indentation
// rebuilt as blanks. Comments are kept. The OOGL form; a VRML caller passes
// it to the VRML head, which escapes it for the string it goes in.
std::string def_echo_text(FILE* in, const Multi* m, int leading);

// Writes the echo to out in the given syntax.
void copy_def(FILE* in, FILE* out, const Multi* m, int leading, echo_syntax syntax = ECHO_OOGL);
