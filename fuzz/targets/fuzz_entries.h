// Entry points of the fuzz targets. Each takes one input of any bytes and
// returns 0; a fault shows as a sanitizer report or an abort. The libFuzzer
// drivers and the regression test call the same functions.
#pragma once
#include <cstddef>
#include <cstdint>

// The section reader and the section intake frame.
int fuzz_section(const uint8_t* data, size_t size);
// Form decoding and the form intake frame.
int fuzz_form(const uint8_t* data, size_t size);
// The JVX reader, validator and geometry numbers, with the error queries.
int fuzz_jvx(const uint8_t* data, size_t size);
// The equation scanner and parser, printing, cleaning, evaluation and
// expansion.
int fuzz_eqn(const uint8_t* data, size_t size);
// The conversion of a definition to a polynomial coefficient array.
int fuzz_poly(const uint8_t* data, size_t size);
// The plane-curve quadtree on a polynomial, rectangle and levels.
int fuzz_kiro(const uint8_t* data, size_t size);
// The definition reader of the Multi programs and the definition echo.
int fuzz_multi(const uint8_t* data, size_t size);
// korageo from the section intake to the printed reply.
int fuzz_korageo(const uint8_t* data, size_t size);
// velageo from the form intake to the printed reply.
int fuzz_velageo(const uint8_t* data, size_t size);
// venageo (velageo started for curves) from the form intake to the printed reply.
int fuzz_venageo(const uint8_t* data, size_t size);
// zunageo from the form intake to the printed reply.
int fuzz_zunageo(const uint8_t* data, size_t size);
// kiro3geo from the form intake to the printed reply.
int fuzz_kiro3geo(const uint8_t* data, size_t size);
// kirogeo from the form intake to the printed reply.
int fuzz_kirogeo(const uint8_t* data, size_t size);
// warpgeo from the section intake and its JVX document to the printed reply.
int fuzz_warpgeo(const uint8_t* data, size_t size);
// filageo from the section intake and its JVX document to the printed reply.
int fuzz_filageo(const uint8_t* data, size_t size);
// crossgeo from the section intake and its JVX document to the printed reply.
int fuzz_crossgeo(const uint8_t* data, size_t size);
