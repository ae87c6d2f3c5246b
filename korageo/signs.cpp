// Sign strings of zeros and the matching of sign patterns.
#include "korageo/signs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korageo {

// 0 until a numbered entry point has run. It is set before the search, so it changes even when
// nothing matches.
int TestSignNum = 0;

namespace {

// Work buffers hold patterns of at most 8 items of 3 signs.
constexpr int WORK_LEN = 80;
// Eight items of three signs need 8 * 4 = 32 characters with bars and terminator, which fits
// WORK_LEN.
constexpr int MAX_ITEMS = 8;

char sign_char(int s) { return s > 0 ? '+' : s < 0 ? '-' : '0'; }

void put_item(char* at, const sol_rec* s) {
  at[0] = sign_char(s->dx);
  at[1] = sign_char(s->dy);
  at[2] = sign_char(s->dz);
}

// The added 1 stands for the bar missing after the last item: "abc|bca|cab" has 11 characters, and
// 12 / 4 = 3. An empty string counts 0 items.
int item_count(const char* s, int len) { return int(std::strlen(s) + 1) / (len + 1); }

// Tries every ordered choice of distinct indices for the selection slots from
// depth on; the first match ends the search.
int choose(const char* data, int n, const char* pattern, int c, int len, int* sel, int depth) {
  // All c slots are filled, so this choice is compared. Indices are tried in ascending order, and
  // for n = c = 4 there are at most 24 choices.
  if (depth == c) return TestSignsReorder(data, pattern, c, len, sel);
  for (int i = 0; i < n; ++i) {
    bool used = false;
    for (int k = 0; k < depth; ++k) used = used || sel[k] == i;
    if (used) continue;
    sel[depth] = i;
    if (choose(data, n, pattern, c, len, sel, depth + 1)) return 1;
  }
  return 0;
}

}  // namespace

void BuildSolSigns(sol_rec* const* sols, int n, char* buf) {
  if (n > 20) {
    std::fprintf(stderr, "BuildNodeSigns: Error count too high %d max 20\n", n);
    std::exit(0);
  }
  for (int i = 0; i < n; ++i) {
    put_item(buf + 4 * i, sols[i]);
    buf[4 * i + 3] = '|';
  }
  buf[4 * n] = '\0';
}

std::string BuildNodeSigns2(node_rec* const* nodes, int n) {
  // Filled with bars first, so writing three signs at every fourth position leaves the separators
  // in place. n = 2 gives 7 characters; n = 0 would ask for a huge size.
  std::string text(size_t(4 * n - 1), '|');
  for (int i = 0; i < n; ++i) put_item(text.data() + 4 * i, nodes[i]->sol);
  return text;
}

int TestSigns(const char* data, int n, int len, const char* pattern, const char* flips,
              const char* perms, int* sel) {
  // Reversal comes first and then permutation, so flips refer to the axes of the original pattern.
  // Item "++0" with flip "-++" becomes "-+0", and permutation "bca" turns that into "+0-". Zeros
  // are not affected by a flip. After a failure sel may hold the last choice tried and must not be
  // read.
  const int items = item_count(pattern, len);
  const int nflips = item_count(flips, len);
  const int nperms = item_count(perms, len);
  if (items > MAX_ITEMS) {
    std::fprintf(stderr, "TestNodes: len to big %d (%s)\n", items, pattern);
    return 0;
  }
  if (n < items) return 0;
  const size_t plen = std::strlen(pattern);
  char flipped[WORK_LEN], work[WORK_LEN];
  for (int f = 0; f < nflips; ++f) {
    const char* flip = flips + f * (len + 1);
    std::memcpy(flipped, pattern, plen + 1);
    for (int k = 0; k < items; ++k)
      for (int p = 0; p < len; ++p) {
        char& ch = flipped[k * (len + 1) + p];
        if (flip[p] == '-') ch = ch == '+' ? '-' : ch == '-' ? '+' : ch;
      }
    for (int q = 0; q < nperms; ++q) {
      const char* perm = perms + q * (len + 1);
      std::memcpy(work, flipped, plen + 1);
      for (int k = 0; k < items; ++k)
        for (int p = 0; p < len; ++p)
          work[k * (len + 1) + p] = flipped[k * (len + 1) + (perm[p] - 'a')];
      if (TestSignsCycle(data, n, work, items, len, sel)) return 1;
    }
  }
  return 0;
}

// The numbered entry points record which caller asked.
#define TEST_SIGNS_ENTRY(num)                                                                 \
  int TestSigns##num(const char* data, int n, int len, const char* pattern, const char* flips, \
                     const char* perms, int* sel) {                                           \
    TestSignNum = num;                                                                        \
    return TestSigns(data, n, len, pattern, flips, perms, sel);                               \
  }
TEST_SIGNS_ENTRY(1)
TEST_SIGNS_ENTRY(2)
TEST_SIGNS_ENTRY(3)
TEST_SIGNS_ENTRY(4)
TEST_SIGNS_ENTRY(5)
TEST_SIGNS_ENTRY(6)
#undef TEST_SIGNS_ENTRY

int TestSignsCycle(const char* data, int n, const char* pattern, int c, int len, int* sel) {
  if (c < 1 || c > MAX_ITEMS) {
    std::fprintf(stderr, "TestNodesCycle: Bad length %d\n", c);
    return 0;
  }
  return choose(data, n, pattern, c, len, sel, 0);
}

int TestSignsReorder(const char* data, const char* pattern, int c, int len, const int* sel) {
  char work[WORK_LEN];
  // The copy supplies bars and terminator; only the signs are then overwritten, so one string
  // comparison settles all items. A bar after the last data item does not matter.
  std::snprintf(work, sizeof work, "%s", pattern);
  for (int k = 0; k < c; ++k)
    std::memcpy(work + k * (len + 1), data + sel[k] * (len + 1), size_t(len));
  return std::strcmp(work, pattern) == 0;
}

int Test4nodesLike011(node_rec* const* nodes, int n, int out[4]) {
  for (int i = 0; i < n; ++i) {
    const sol_rec* s = nodes[i]->sol;
    if ((s->dx == 0) + (s->dy == 0) + (s->dz == 0) != 1) continue;
    // Each candidate i starts a new group, looking only at later nodes, which keeps out ascending.
    // When fewer than four are found, out is left partly written.
    int found = 0;
    out[found++] = i;
    for (int k = i + 1; k < n; ++k) {
      const sol_rec* t = nodes[k]->sol;
      if (t->dx != s->dx || t->dy != s->dy || t->dz != s->dz) continue;
      out[found++] = k;
      if (found == 4) return 1;
    }
  }
  return 0;
}

}  // namespace korageo
