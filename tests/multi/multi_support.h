// What the Multi tests share: a record that frees its equations, the
// set-up order from a definition text, and a compact summary of a record.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "multi/Multi.h"
#include "tests/eqn/std_funs.h"
#include "tests/eqn/tree_text.h"

// A record for one test; the programs keep theirs for the process.
struct Rec {
  Multi m;
  Rec() { Minit(&m); }
  ~Rec() { Mclear(&m); }
  Rec(const Rec&) = delete;
  Rec& operator=(const Rec&) = delete;
  Multi* operator->() { return &m; }
  operator Multi*() { return &m; }
};

// A file holding text, removed at the end of the test.
struct TextFile {
  std::string path;
  explicit TextFile(const std::string& text) {
    path = testing::TempDir() + "multi_def_XXXXXX";
    int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    FILE* fp = fdopen(fd, "w");
    fputs(text.c_str(), fp);
    fclose(fp);
  }
  ~TextFile() { unlink(path.c_str()); }
};

// What a program declares once per record.
struct Declare {
  std::vector<std::string> vars;
  std::vector<std::pair<std::string, double>> opts;
  std::vector<int> top_dims;
};

inline void declare(Multi* m, const Declare& d) {
  MsetNvars(m, static_cast<int>(d.vars.size()));
  for (size_t i = 0; i < d.vars.size(); i++) Mset_var_name(m, static_cast<int>(i), d.vars[i].c_str());
  for (const auto& [name, v] : d.opts) Madd_opt(m, name.c_str(), v);
}

// Reads a definition text through the set-up order up to McheckDims, as a
// program chains the steps; the result of the last step.
inline int read_definition(Multi* m, const Declare& d, const std::string& text) {
  TextFile file(text);
  FILE* fp = fopen(file.path.c_str(), "r");
  fscanMulti(fp, m);
  fclose(fp);
  MfindOpts(m);
  MsetNtop(m, static_cast<int>(d.top_dims.size()));
  for (size_t t = 0; t < d.top_dims.size(); t++) MsetTopDim(m, static_cast<int>(t), d.top_dims[t]);
  McombineTop(m);
  MfindNames(m);
  return McheckDims(m);
}

// tops | variables with ranges | parameters with values | definitions |
// free variables | options | count of top values.
inline std::string summary(const Multi* m) {
  auto join = [](std::string& s, const std::string& item) {
    if (!s.empty()) s += " ";
    s += item;
  };
  std::string tops, vars, params, defs, frees, opts;
  for (int t = 0; t < m->n_top; t++) join(tops, eqn_to_string(m->eqns[t]));
  for (int i = 0; i < m->n_vars; i++)
    join(vars, m->names[i] + "[" + num_to_string(m->var_min[i]) + "," + num_to_string(m->var_max[i]) + "]");
  for (int i = 0; i < m->n_params; i++)
    join(params, m->names[m->n_vars + i] + "=" + num_to_string(m->vals[m->n_vars + i]));
  const int off = m->n_vars + m->n_params - m->n_top - m->n_derivs;
  for (int i = m->n_top + m->n_derivs; i < m->n_eqns; i++)
    join(defs, m->names[i + off] + ":" + eqn_to_string(m->eqns[i]));
  for (int k = m->n_eqns + off; k < m->n_names; k++) join(frees, m->names[k]);
  for (int i = 0; i < m->n_opts; i++) join(opts, m->opt_names[i] + "=" + num_to_string(m->opt_vals[i]));
  return "tops: " + tops + " | vars: " + vars + " | params: " + params + " | defs: " + defs +
         " | free: " + frees + " | opts: " + opts + " | top_vals: " + std::to_string(m->n_top_vals);
}

// A test name from a table row's label: other characters than letters and
// digits become '_'.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string s;
  for (const char* p = info.param.label; *p; p++) s += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
}

// What a listing writes to a stream.
template <class F>
std::string written(F&& f) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* fp = open_memstream(&buf, &len);
  f(fp);
  fclose(fp);
  std::string s(buf, len);
  free(buf);
  return s;
}
