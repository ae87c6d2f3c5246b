// Dense polynomial coefficient arrays in one to four variables.
//
// The first variable's index varies slowest: the coefficient of x^i y^j z^k
// of a poly3 is at [i][j][k]. The caller owns the storage; these functions
// keep no state and allocate nothing.
#pragma once
#include <cstdio>

#include "eqn/eqnbase.h"

constexpr int POLY_MAX_ORD = 24;  // highest power per variable, one to three variables
constexpr int POLY4_MAX_ORD = 5;  // highest power per variable, four variables

typedef double poly1[POLY_MAX_ORD + 1];
typedef double poly2[POLY_MAX_ORD + 1][POLY_MAX_ORD + 1];
typedef double poly3[POLY_MAX_ORD + 1][POLY_MAX_ORD + 1][POLY_MAX_ORD + 1];
typedef double poly4[POLY4_MAX_ORD + 1][POLY4_MAX_ORD + 1][POLY4_MAX_ORD + 1][POLY4_MAX_ORD + 1];

// Every coefficient set to 0.
void init_poly1(poly1 p);
void init_poly2(poly2 p);
void init_poly3(poly3 p);
void init_poly4(poly4 p);

// For each variable the highest power with a non-zero coefficient anywhere
// (0 when there is none); the orders are found independently of each other.
void order_poly1(const poly1 p, int* xord);
void order_poly2(const poly2 p, int* xord, int* yord);
void order_poly3(const poly3 p, int* xord, int* yord, int* zord);
void order_poly4(const poly4 p, int* xord, int* yord, int* zord, int* word);

// 1 when every coefficient is a finite number, 0 when one is NaN or infinite.
int finite_poly2(const poly2 p);
int finite_poly3(const poly3 p);

// Coefficients up to the given orders, "%f\t" each; a row holds the powers of
// x for fixed powers of the other variables and ends with a new line, and each
// block (fixed powers of the variables after y) ends with an empty line.
void print_poly1(const poly1 p, int xord);
void print_poly2(const poly2 p, int xord, int yord);
void print_poly3(const poly3 p, int xord, int yord, int zord);
void fprint_poly1(FILE* fp, const poly1 p, int xord);
void fprint_poly2(FILE* fp, const poly2 p, int xord, int yord);
void fprint_poly3(FILE* fp, const poly3 p, int xord, int yord, int zord);
void fprint_poly4(FILE* fp, const poly4 p, int xord, int yord, int zord, int word);
// The same through the equation library's error channel (eprintf).
void eprint_poly1(const poly1 p, int xord);
void eprint_poly2(const poly2 p, int xord, int yord);
void eprint_poly3(const poly3 p, int xord, int yord, int zord);
void eprint_poly4(const poly4 p, int xord, int yord, int zord, int word);

// ------------------------------------------------- conversion of trees

// Adds (or subtracts) the terms of an expanded tree to the cells; an '=' at
// the root converts as left - right. 1 when every part of the tree was
// placed; 0 after a message when a name is not a variable or an order lies
// outside the array; the cells placed before a failure keep their terms.
int add_to_poly1(const eqn_node* t, poly1 p, const char* x);
int sub_from_poly1(const eqn_node* t, poly1 p, const char* x);
int add_to_poly2(const eqn_node* t, poly2 p, const char* x, const char* y);
int sub_from_poly2(const eqn_node* t, poly2 p, const char* x, const char* y);
int add_to_poly3(const eqn_node* t, poly3 p, const char* x, const char* y, const char* z);
int sub_from_poly3(const eqn_node* t, poly3 p, const char* x, const char* y, const char* z);
int add_to_poly4(const eqn_node* t, poly4 p, const char* x, const char* y, const char* z,
                 const char* w);
int sub_from_poly4(const eqn_node* t, poly4 p, const char* x, const char* y, const char* z,
                   const char* w);

// One product, quotient or power term: multiplies *coeff by its coefficient
// and adds its powers of the variables to the orders.
int eval_term1(const eqn_node* t, const char* x, double* coeff, int* xord);
int eval_term2(const eqn_node* t, const char* x, const char* y, double* coeff, int* xord,
               int* yord);
int eval_term3(const eqn_node* t, const char* x, const char* y, const char* z, double* coeff,
               int* xord, int* yord, int* zord);
int eval_term4(const eqn_node* t, const char* x, const char* y, const char* z, const char* w,
               double* coeff, int* xord, int* yord, int* zord, int* word);
