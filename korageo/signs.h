// Sign patterns of zeros: the signs of fx, fy, fz that a zero carries, written
// as text, and matched against patterns of sign triples under any order of
// the zeros, reversals of the signs of chosen axes and cyclic permutations of
// the axes. Face linking and node linking recognise local configurations of
// the surface this way.
//
// A sign string holds one item per zero, three characters in the order x, y,
// z, each '+', '0' or '-', items separated by '|'. Flip sets hold '+' or '-'
// per axis ('-' reverses that axis in every pattern item); permutation sets
// hold the letters 'a', 'b', 'c': character p of the permuted item is
// character (letter - 'a') of the unpermuted one.
#pragma once
#include <string>

#include "korageo/kora_cells.h"

namespace korageo {

// All eight sign reversals, and the two reversals that node linking tries.
inline constexpr const char* FLIPS_ALL = "+++|++-|+-+|+--|-++|-+-|--+|---";
inline constexpr const char* FLIPS_X = "+++|-++";
inline constexpr const char* FLIPS_Y = "+++|+-+";
// The identity and the two cyclic permutations of the axes.
inline constexpr const char* PERMS_CYCLIC = "abc|bca|cab";
// Configurations of four zeros on a face, tried in this order.
inline constexpr const char* FACE_PATTERN1 = "+++|+++|++-|+--";
inline constexpr const char* FACE_PATTERN2 = "+++|+++|+-+|+--";
inline constexpr const char* FACE_PATTERN3 = "+++|+++|++-|+-+";
// Configurations of four nodes in a box, with the flip set of each.
inline constexpr const char* NODE_PATTERN1 = "++0|+-0|+0+|+0-";
inline constexpr const char* NODE_PATTERN2 = "--0|+-0|0-0|0-0";
inline constexpr const char* NODE_PATTERN3 = "--0|+-0|0+0|0+0";

// Which of the numbered entry points TestSigns1 .. TestSigns6 ran last.
extern int TestSignNum;

// The sign string of n sols, each item followed by a bar, into buf (at least
// 4n+1 chars). More than 20 sols end the process with status 0.
void BuildSolSigns(sol_rec* const* sols, int n, char* buf);
// The sign string of the sols of n nodes (n at least 1), without a final bar.
std::string BuildNodeSigns2(node_rec* const* nodes, int n);

// 1 when some flip and permutation of the pattern equals an ordered choice of
// distinct data items; sel[k] is then the index of the item matched to
// pattern item k. len is the item length (3).
using test_signs_fn = int(const char* data, int n, int len, const char* pattern, const char* flips,
                          const char* perms, int* sel);
test_signs_fn TestSigns;
// The same, recording their number in TestSignNum.
test_signs_fn TestSigns1, TestSigns2, TestSigns3, TestSigns4, TestSigns5, TestSigns6;

// 1 when some ordered choice of c distinct data items (c in 1..8) equals the
// pattern; the choice is left in sel.
int TestSignsCycle(const char* data, int n, const char* pattern, int c, int len, int* sel);
// 1 when data items sel[0..c-1] equal the pattern items in order.
int TestSignsReorder(const char* data, const char* pattern, int c, int len, const int* sel);

// 1 when four of the n nodes have one and the same sign triple with exactly
// one 0 (their indices in out, ascending), else 0.
int Test4nodesLike011(node_rec* const* nodes, int n, int out[4]);

}  // namespace korageo
