// Record files of a streamed indexed face set, shared by the two surface
// programs (korageo and zunageo): vertex positions, vertex normals and
// facet vertex numbers are appended to three temporary files while the
// subdivision runs, and copied into the reply body at the end.
//
// Records are in the machine's byte order: a vertex is three 32-bit floats
// in ifs_coords_file() and its normal three 32-bit floats in ifs_norms_file() at
// the same record number; ifs_index_file() holds 32-bit signed vertex numbers.
//
// This unit holds only what both programs share; each program has its own
// initoogl, plot_sol, finiflush and counters.
#pragma once
#include <cstdint>
#include <cstdio>

#include "exchange/platform.h"

// Made at their first use, so that loading a program runs no code.
temp_file& ifs_coords_file();
temp_file& ifs_norms_file();
temp_file& ifs_index_file();

// Corners of the facet being written.
extern int tri_count;
extern int facet_vertex_count;

// Starts a facet: facet_vertex_count and tri_count 0.
void bgnfacet();
// Appends three floats to ifs_coords_file() and three to ifs_norms_file().
void write_ifs_coords(const float position[3], const float normal[3]);
// Appends three vertex numbers to ifs_index_file().
void write_ifs_indicies(const int32_t vertex[3]);
// Appends one vertex number to ifs_index_file().
void write_ifs_index(int vertex);

// Creates the three record files as new temporary files, in the order
// coordinates, normals, indices. 0 (after a line on standard error) when
// one of them could not be created; the others stay registered for removal.
int open_ifs_files();
// Closes the three record files and removes them; safe to call twice.
void remove_ifs_files();
// Rewinds the three record files for reading their records back.
void rewind_ifs_files();

// Reads one record of three floats; 0 when the file is short (or absent).
int read_ifs_vec3(FILE* file, float v[3]);

// The sections of a reply body that both programs write from the record
// files, by output version (0 OOGL, 1 VRML 1.0, 2 VRML 2.0, 3 JVX; other
// versions write nothing):
// opening up to the point list; geomname is the JVX geometry name,
// escaped here for its attribute.
void write_ifs_body_head(FILE* out, int version, const char* geomname);
// count vertices from ifs_coords_file() with the list's closing lines; a
// short file ends the list early (line on standard error).
void write_ifs_body_points(FILE* out, int version, int count);
// count normals from ifs_norms_file() with the list's closing lines; in JVX
// each is scaled to length 1 again in extended precision.
void write_ifs_body_normals(FILE* out, int version, int count);
// opening of the facet list.
void write_ifs_body_faces_head(FILE* out, int version);
// closing of the facet list and of the surface.
void write_ifs_body_tail(FILE* out, int version);
