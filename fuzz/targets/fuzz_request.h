// One request of a program run in process, from its intake to its printed
// reply, as the program's main runs it but without ending the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct MTrans;
struct Multi;
struct alg_def;
struct eqn_funct;

// What a request left: its reply (standard output) and whether it ended by
// the program's end of a request (exit_request) and with which status.
struct fuzz_reply {
  std::string out;
  bool exited = false;
  int status = 0;
};

// Runs body as a CGI request of the method POST whose body is the bytes:
// standard input reads them, CONTENT_LENGTH is their count, standard output
// and standard error are collected, and an exit_request ends body (and the
// request) instead of the process. Every run starts from fresh equation
// tables, with small node budgets, and what the request left open or
// registered (streams, temporary files, the definition file, the section
// records) is closed and removed afterwards.
fuzz_reply fuzz_run_request(const uint8_t* data, size_t size, const std::function<void()>& body);

// Definition record number which (0 .. 3), made once and lived for the
// process, emptied and set up as Minit does, in place of a program's new
// Multi.
Multi* fuzz_multi_record(int which);
// Frees what the record holds (its equations and programs) and sets it up
// again; before the function list its trees refer to is freed.
void fuzz_clear_multi(Multi* m);

// Link record number which (0 .. 3), made once, set back to a new one's
// state, in place of a program's new MTrans.
MTrans* fuzz_mtrans_record(int which);

// Frees the equations of an algebraic program's definition and forgets its
// parameters, which a later reading would take as defaults.
void fuzz_clear_alg_def(alg_def& d);

// Frees the function list a program made (none is fine) and forgets it.
void fuzz_free_functions(eqn_funct*& list);

// The definition file read by the program's reader as its main does; false
// when there is no definition file.
bool fuzz_read_definition(int (*reader)(FILE* file));
// The same for the algebraic programs, whose reader opens the file itself.
bool fuzz_read_definition(void (*reader)(const char* path));

// The end of a run: the JVX reply checked (when the request was answered
// without ending), the scanner's list dropped and the program's function
// list freed.
void fuzz_finish_request(const fuzz_reply& reply, eqn_funct*& list);

// The value wrapped into 0 .. range - 1 (negative values too); the
// harness's bound of a size that the fuzzed text chooses.
int fuzz_wrap(double value, int range);
// A value above limit wrapped into 0 .. limit (+inf gives limit); any other
// value (negative ones, NaN) as it is, for the program to judge.
double fuzz_bound(double value, int limit);
// The option of the record bounded so.
void fuzz_bound_option(Multi* m, const char* name, int limit);

// Checks that a reply that holds a JVX document (from its first "<?xml")
// starts with the reply header and that the document is well-formed XML.
void fuzz_require_xml_reply(const std::string& reply);
