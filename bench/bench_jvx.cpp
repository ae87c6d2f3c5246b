// Reading a JVX face set of 10^6 points and 2*10^6 triangles: the whole
// reader (tree, cleaning, validation, geometry numbers) against two
// references on the same bytes, read line by line the same way: expat alone
// with no handlers, and expat with the numbers of every p and f read by the
// same number readers but no tree. All three report bytes per second.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"

namespace {

constexpr int kSide = 1000;  // kSide^2 points on a grid
constexpr int kPoints = kSide * kSide;

const std::string& document() {
  static const std::string doc = [] {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<jvx-model>\n <title>bench</title>\n"
        " <geometries>\n  <geometry name=\"grid\">\n   <pointSet dim=\"3\" point=\"hide\">\n"
        "    <points num=\"" +
        std::to_string(kPoints) + "\">\n";
    char line[128];
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        double x = i / double(kSide), y = j / double(kSide);
        snprintf(line, sizeof line, "     <p>%f %f %f </p>\n", x, y, x * x - y * y);
        s += line;
      }
    s += "    </points>\n   </pointSet>\n   <faceSet face=\"show\">\n    <faces num=\"" +
         std::to_string(2 * kPoints) + "\">\n";
    // The grid closes up into a torus: two triangles for every point.
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        int i1 = (i + 1) % kSide, j1 = (j + 1) % kSide;
        int a = i * kSide + j, b = i * kSide + j1, c = i1 * kSide + j, d = i1 * kSide + j1;
        snprintf(line, sizeof line, "     <f>%d %d %d </f>\n     <f>%d %d %d </f>\n", a, b, d, a, d,
                 c);
        s += line;
      }
    s += "    </faces>\n   </faceSet>\n  </geometry>\n </geometries>\n</jvx-model>\n";
    return s;
  }();
  return doc;
}

// Feeds the document to the parser line by line, as the reader does.
void parse_lines(XML_Parser parser, const std::string& doc) {
  FILE* in = fmemopen(const_cast<char*>(doc.data()), doc.size(), "r");
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t len;
  while ((len = getline(&buf, &cap, in)) > 0)
    if (XML_Parse(parser, buf, static_cast<int>(len), 0) == XML_STATUS_ERROR) abort();
  if (XML_Parse(parser, "", 0, 1) == XML_STATUS_ERROR) abort();
  free(buf);
  fclose(in);
}

void BM_Reader(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    FILE* in = fmemopen(const_cast<char*>(doc.data()), doc.size(), "r");
    jvx_read_failure failure;
    jvx_node* root = read_jvx_document(in, static_cast<long>(doc.size()), nullptr, &failure);
    fclose(in);
    state.PauseTiming();
    if (root == nullptr || get_first_xml_error(root) != nullptr) {
      state.SkipWithError("the document did not read without errors");
      break;
    }
    release_jvx_nodes();  // the programs never free their tree
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.size());
}

void BM_ExpatAlone(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    parse_lines(parser, doc);
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.size());
}

// The text of the innermost p or f, then its numbers.
struct numbers_only {
  std::string text;
  bool in_item = false;
  bool is_point = false;
  double sum = 0;
};

void XMLCALL item_start(void* user, const XML_Char* name, const XML_Char**) {
  auto* s = static_cast<numbers_only*>(user);
  s->in_item = (name[0] == 'p' || name[0] == 'f') && name[1] == '\0';
  s->is_point = name[0] == 'p';
  s->text.clear();
}

void XMLCALL item_end(void* user, const XML_Char*) {
  auto* s = static_cast<numbers_only*>(user);
  if (!s->in_item) return;
  s->in_item = false;
  if (s->is_point) {
    double p[3];
    if (parse_n_double_coords(s->text.c_str(), 3, p)) s->sum += p[0] + p[1] + p[2];
  } else if (std::optional<face_indices> f = parse_f(s->text.c_str())) {
    s->sum += f->idx[0];
  }
}

void XMLCALL item_data(void* user, const XML_Char* text, int len) {
  auto* s = static_cast<numbers_only*>(user);
  if (s->in_item) s->text.append(text, static_cast<size_t>(len));
}

void BM_ExpatAndNumbers(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    numbers_only s;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &s);
    XML_SetElementHandler(parser, item_start, item_end);
    XML_SetCharacterDataHandler(parser, item_data);
    parse_lines(parser, doc);
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(s.sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.size());
}

}  // namespace

BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExpatAndNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
