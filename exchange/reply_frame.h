// The frame of the one request a program answers: the steps every
// program's main takes (start, open the definition file, end) and the
// replies that end a request early (a ceiling met, a definition that cannot
// be used, an output version the program does not write). Every reply
// starts through this frame, so it knows how far the reply has come.
#pragma once

#include <cstdio>

#include "exchange/platform.h"

// How far the reply on standard output has come.
enum reply_stage {
  REPLY_NOTHING = 0,   // nothing written yet
  REPLY_HEADER = 1,    // the content type and its empty line
  REPLY_DOCUMENT = 2,  // a document (JVX prologue, VRML or OOGL head) begun
};

struct reply_frame {
  reply_stage stage = REPLY_NOTHING;
  // Set by a program while it writes a document whose work a ceiling can
  // still stop: writes what closes the document (the time-limit warning
  // and the closing lines of what was finished).
  void (*close_document)() = nullptr;
};

// The reply of this process.
reply_frame& current_reply();

// The start of every request: standard error onto "kora.error" (mode as
// reopen_error_file), the ceilings in force, and allocation failures
// answered with the memory reply.
void begin_request(const char* error_mode);

// "Content-type: <type>" and an empty line: the start of every reply but
// the OOGL documents of version 0.
void print_reply_header(const char* type = "text/plain");
// The header and the success line "OK Surface sucessfully calculated".
void print_success_head();
// Marks a document begun (the JVX prologue and the VRML and OOGL heads
// do it themselves).
void mark_document_begun();

// Polls the ceilings; when one is met the request is answered and ends.
// Cheap enough for the innermost loops.
void check_ceilings();
// Answers a met ceiling and ends the process with status 1. Before any
// reply: "Process took longer than maximium allowable time." (code 19) or
// "Sorry not enough memory to complete the calculation." (code 18) as an
// error reply; after the header alone: that ERROR line; after a document
// was begun: the program's close_document, if it set one. The temporary
// files are removed.
[[noreturn]] void answer_ceiling(ceiling_state state);

// A request's own time limit in milliseconds, polled where the work grows:
// 1 once the limit or a ceiling of the request has been met, 0 before. The
// first time, a line on standard error says which and the time-limit
// warning follows with its header; the program then writes what it
// finished.
int poll_request_time_limit(time_limit& t, long limit_ms);

// Opens the definition file the intake wrote. When it cannot be opened,
// "Could not open <name>" goes to standard error and as an error reply
// (code 16), the temporary files are removed and the process ends with
// status 255.
FILE* open_definition_or_answer();

// The end of a request that was answered: standard output flushed, the
// definition file and every other temporary file removed.
void end_request();

// A definition the program cannot use: message (one line, without its line
// feed) as an error reply with code 16, after the program wrote it to
// standard error. The request goes on to its end as before.
void answer_unusable(const char* message);
// "Sorry, this program cannot write output version <version>." as an error
// reply with code 17.
void answer_unsupported_version(int version);
