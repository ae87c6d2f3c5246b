// The request frame: start, the reply's stages, the replies that end a
// request early, and the end.
#include "exchange/reply_frame.h"

#include <unistd.h>

#include <string>

#include "exchange/GWcommon.h"

namespace {

const char time_text[] = "Process took longer than maximium allowable time.";
const char memory_text[] = "Sorry not enough memory to complete the calculation.";
constexpr int TIME_CODE = 19;
constexpr int MEMORY_CODE = 18;

void advance(reply_stage stage) {
  reply_frame& reply = current_reply();
  if (reply.stage < stage) reply.stage = stage;
  set_reply_started(true);
}

void answer_allocation_failure() { answer_ceiling(CEILING_MEMORY); }

}  // namespace

reply_frame& current_reply() {
  static reply_frame reply;
  return reply;
}

void begin_request(const char* error_mode) {
  reopen_error_file(error_mode);
  allocation_failure_hook = answer_allocation_failure;
  begin_ceilings();
}

void print_reply_header(const char* type) {
  advance(REPLY_HEADER);
  printf("Content-type: %s\n\n", type);
}

void print_success_head() {
  print_reply_header();
  fputs("OK Surface sucessfully calculated\n", stdout);
}

void mark_document_begun() { advance(REPLY_DOCUMENT); }

void check_ceilings() {
  const ceiling_state state = poll_ceilings();
  if (state != CEILING_WITHIN) answer_ceiling(state);
}

void answer_ceiling(ceiling_state state) {
  // An allocation that fails while the answer is written ends the process
  // with what was written so far.
  static bool answering = false;
  if (!answering) {
    answering = true;
    const bool memory = state == CEILING_MEMORY;
    const char* text = memory ? memory_text : time_text;
    const int code = memory ? MEMORY_CODE : TIME_CODE;
    reply_frame& reply = current_reply();
    switch (reply.stage) {
      case REPLY_NOTHING: report_error(REPORT_ERROR, text, code); break;
      case REPLY_HEADER:
        printf("ERROR %s\n", text);
        fprintf(stderr, "ERROR %d %s\n", code, text);
        break;
      case REPLY_DOCUMENT:
        fprintf(stderr, "ERROR %d %s\n", code, text);
        if (reply.close_document != nullptr) reply.close_document();
        break;
    }
  }
  fflush(stdout);
  fflush(stderr);
  remove_temp_files();
  if (request_exit_hook != nullptr) request_exit_hook(1);
  // Nothing of the interrupted work is to be run or released.
  _exit(1);
}

int poll_request_time_limit(time_limit& t, long limit_ms) {
  const time_limit_state state = poll_time_limit(t, limit_ms);
  if (state == TIME_EXCEEDED) return 1;
  if (state == TIME_WITHIN) {
    // Near a ceiling of the request the work stops as at its time limit,
    // so that what was finished is still written.
    const ceiling_state ceiling = poll_ceilings();
    if (ceiling == CEILING_WITHIN) return 0;
    t.exceeded = true;
    fprintf(stderr, "The %s ceiling of the request is reached\n",
            ceiling == CEILING_MEMORY ? "memory" : "processor-time");
  } else {
    // Reported once; every later poll says "timed out" and writes nothing.
    fprintf(stderr, "timeout %ld max time %ld clock %ld %ld\n", t.elapsed_ms, limit_ms, cpu_clock_ms(),
            t.start_ms);
  }
  report_error(REPORT_WARNING_HEADER, time_text, 15);
  return 1;
}

FILE* open_definition_or_answer() {
  FILE* file = arg_filename != nullptr ? fopen(arg_filename, "r") : nullptr;
  if (file != nullptr) return file;
  const std::string text = std::string("Could not open ") + (arg_filename != nullptr ? arg_filename : "(null)");
  fprintf(stderr, "%s\n", text.c_str());
  report_error(REPORT_ERROR, text.c_str(), 16);
  fflush(stdout);
  remove_temp_files();
  exit_request(-1);
}

void end_request() {
  fflush(stdout);
  remove_definition_file();
  remove_temp_files();
}

void answer_unusable(const char* message) { report_error(REPORT_ERROR, message, 16); }

void answer_unsupported_version(int version) {
  const std::string text = "Sorry, this program cannot write output version " + std::to_string(version) + ".";
  report_error(REPORT_ERROR, text.c_str(), 17);
}
