/*
 * Runs one CGI request inside the fuzzing process and clears the global state it leaves, so that
 * the next input can run in the same process. fuzz_run_request swaps the standard streams and sets
 * request_exit_hook to a function that throws, so the end of a request unwinds to it; then it
 * closes leftover streams and drops the records. Afterwards a target first frees its definition
 * and then calls fuzz_finish_request, which frees the function list that the definition's trees
 * refer to. The other helpers supply reusable records, open the definition and bound sizes chosen
 * by the input.
 */
#include "fuzz/targets/fuzz_request.h"

#include <expat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "eqn/eqnreset.h"
#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "fuzz/targets/fuzz_support.h"
#include "multi/MTrans.h"
#include "multi/Multi.h"
#include "poly/algdef.h"

// The C library's chain of every open stream (glibc): a request that ends by
// exit_request leaves the streams it had open, which the process's exit
// would have closed.
extern "C" FILE* _IO_list_all;

namespace {

struct fuzz_exit {
  int status;
};

// Unwinding runs the destructors of the body's locals, but a plain FILE* held there stays open;
// close_streams_not_in deals with those.
[[noreturn]] void throw_exit(int status) { throw fuzz_exit{status}; }

std::vector<FILE*> open_streams() {
  std::vector<FILE*> all;
  for (FILE* f = _IO_list_all; f != nullptr; f = f->_chain) all.push_back(f);
  return all;
}

// Closing works from copies of the chain, because fclose unlinks the stream from the chain itself.
void close_streams_not_in(const std::vector<FILE*>& before) {
  std::vector<FILE*> extra;
  for (FILE* f : open_streams()) {
    bool known = false;
    for (FILE* b : before) known = known || b == f;
    if (!known) extra.push_back(f);
  }
  for (FILE* f : extra) fclose(f);
}

// Standard output and standard error on the given streams while it lives.
struct swapped_output {
  FILE* out;
  FILE* err;
  swapped_output(FILE* o, FILE* e) : out(stdout), err(stderr) {
    stdout = o;
    stderr = e;
  }
  ~swapped_output() {
    fflush(stdout);
    fflush(stderr);
    stdout = out;
    stderr = err;
  }
  // A copy's destructor would put the old streams back while the original still relies on the
  // swap.
  swapped_output(const swapped_output&) = delete;
  swapped_output& operator=(const swapped_output&) = delete;
};

}  // namespace

fuzz_reply fuzz_run_request(const uint8_t* data, size_t size, const std::function<void()>& body) {
  fuzz_reset_eqn_tables();
  fuzz_small_eqn_budgets();
  setenv("REQUEST_METHOD", "POST", 1);
  setenv("CONTENT_LENGTH", std::to_string(size).c_str(), 1);

  fuzz_reply reply;
  // The sinks are opened before the snapshot below, so they count as known streams, survive the
  // closing and can still be read for the reply.
  fuzz_sink out, err;
  {
    fuzz_keep_signals keep;  // the first temporary file installs a cleanup on signals
    const std::vector<FILE*> before = open_streams();
    {
      // Opened after the snapshot, but its destructor closes it at the end of this block, before
      // close_streams_not_in looks, so it is not closed twice.
      fuzz_stdin in(data, size);
      swapped_output swap(out.fp, err.fp);
      request_exit_hook = throw_exit;
      try {
        body();
      } catch (const fuzz_exit& e) {
        reply.exited = true;
        reply.status = e.status;
      }
      request_exit_hook = nullptr;
    }
    close_streams_not_in(before);
  }
  reply.out = out.text();

  // What the process's exit would have cleaned up.
  vexo_log = nullptr;  // closed with the other streams
  vexo_spec().reset();
  auxGeomDef().reset();
  remove_definition_file();
  remove_temp_files();
  // Were the flag left set, fuzz_read_definition could take this request's path for a definition
  // of the next one.
  temp_flag = 0;
  reset_eqn_errs();
  return reply;
}

Multi* fuzz_multi_record(int which) {
  static Multi* records[4];
  fuzz_require(which >= 0 && which < 4, "no such definition record");
  Multi*& m = records[which];
  if (m == nullptr) m = new Multi;
  fuzz_clear_multi(m);
  return m;
}

void fuzz_clear_multi(Multi* m) {
  if (m == nullptr) return;
  Mclear(m);
  Minit(m);
}

// Assigning a fresh value resets a reused record, while its address stays the same for each
// number.
MTrans* fuzz_mtrans_record(int which) {
  static MTrans* records[4];
  fuzz_require(which >= 0 && which < 4, "no such link record");
  MTrans*& t = records[which];
  if (t == nullptr) t = new MTrans;
  *t = MTrans{};
  return t;
}

void fuzz_clear_alg_def(alg_def& d) {
  // The loop variable is a reference, so each freed slot really becomes null and a second clearing
  // finds nothing to free.
  for (eqn_node*& e : d.eqn)
    if (e) free_eqn_tree(e), e = nullptr;
  d.n_params = 0;
}

void fuzz_free_functions(eqn_funct*& list) {
  eqn_free_functions_for_tests(list);
  list = nullptr;
}

// True means that the file was opened and handed over; the reader's own result is dropped.
bool fuzz_read_definition(int (*reader)(FILE* file)) {
  if (!temp_flag || arg_filename == nullptr) return false;
  FILE* f = fopen(arg_filename, "r");
  if (f == nullptr) return false;
  reader(f);
  fclose(f);
  return true;
}

bool fuzz_read_definition(void (*reader)(const char* path)) {
  if (!temp_flag || arg_filename == nullptr) return false;
  reader(arg_filename);
  return true;
}

// A request that ended early may have printed part of a reply, so its output is not checked. The
// scanner lets go of the list before the list is freed.
void fuzz_finish_request(const fuzz_reply& reply, eqn_funct*& list) {
  if (!reply.exited) fuzz_require_xml_reply(reply.out);
  set_input_functions(nullptr);
  fuzz_free_functions(list);
}

// With range 8, the value 8 gives 0, -1 gives 7 and 3.7 gives 3; NaN and the infinities give 0.
// Range must be positive.
int fuzz_wrap(double value, int range) {
  if (!std::isfinite(value)) return 0;
  double r = std::fmod(std::trunc(value), double(range));
  if (r < 0) r += range;
  return int(r);
}

double fuzz_bound(double value, int limit) {
  // Written as a negation so that NaN, for which every ordering comparison is false, returns here
  // unchanged. With limit 10, the value 12 goes on and becomes 12 mod 11 = 1.
  if (!(value > limit)) return value;
  if (std::isinf(value)) return limit;
  return std::fmod(std::trunc(value), double(limit) + 1);
}

void fuzz_bound_option(Multi* m, const char* name, int limit) {
  for (int k = 0; k < m->n_opts; k++)
    if (m->opt_names[k] == name) m->opt_vals[k] = fuzz_bound(m->opt_vals[k], limit);
}

// A reply without an XML declaration passes. Otherwise the header must stand at position 0, and
// parsing starts at the declaration, so the line number in the message counts from there.
void fuzz_require_xml_reply(const std::string& reply) {
  size_t at = reply.find("<?xml");
  if (at == std::string::npos) return;
  // Nothing may reach standard output before the reply header.
  fuzz_require(reply.rfind("Content-type: text/plain\n\n", 0) == 0, "a JVX reply without its header first");
  XML_Parser p = XML_ParserCreate(nullptr);
  fuzz_require(p != nullptr, "XML_ParserCreate failed");
  // The last argument marks the end of the document, so one that is cut short is an error too.
  bool ok = XML_Parse(p, reply.data() + at, int(reply.size() - at), 1) == XML_STATUS_OK;
  if (!ok)
    fprintf(stderr, "line %lu: %s\n", XML_GetCurrentLineNumber(p), XML_ErrorString(XML_GetErrorCode(p)));
  XML_ParserFree(p);
  fuzz_require(ok, "the JVX reply is not well-formed XML");
}
