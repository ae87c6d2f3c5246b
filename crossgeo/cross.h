// The crossgeo program: one section request (the function, an optional
// ingredient block, an optional field block, a JVX document) answered with
// the document whose geometries are traced or clipped by the function's zero
// set.
#pragma once
#include <optional>
#include <string>

#include "crossgeo/settings.h"
#include "exchange/jvxtree.h"

namespace crossgeo {

extern int intersect_flag;  // 1 trace, 0 clip (request option inttype)
extern int vrml_version;    // output version; only 3 is served
extern jvx_node* jvx;       // the request's document
// The third block's text with its mode and orientation statements; none
// when the request has no third block.
std::optional<std::string>& auxGeomDef2();

// The section intake: options of the first block, the definition file with
// the request's settings appended, the second and third blocks and the JVX
// document.
// Request errors are answered and end the process with status 1.
void read_vexo_xml();
// Dispatch by operator mode and the reply; clip 1 for clipping, 0 for
// tracing; path is the definition file, read again for the echo.
void intersect(int clip, const char* path);
// The operator paths with a second block.
void intersect_vela(int clip, const char* path);
void intersect_vena(int clip, const char* path);
void intersect_zuna(int clip, const char* path);
// The field path (tracing only): the field of the third block on the
// surface of the second.
void intersect_fila_vela(const char* path);

}  // namespace crossgeo
