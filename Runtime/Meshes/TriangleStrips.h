#pragma once
// Conversions between triangle strips and triangle lists, and the stripifier that turns a
// triangle list into one strip joined with degenerate triangles. Triangle k of a strip uses
// (s_k, s_k+1, s_k+2), wound (s_k+1, s_k, s_k+2) when k is odd; triangles with two equal
// indices are degenerate and vanish in the conversions.
#include <cstdint>
#include <vector>

uint32_t CountStripTrianglesU16(const uint16_t* strip, uint32_t count);
uint32_t CountStripTrianglesU32(const uint32_t* strip, uint32_t count);
// The output holds 3 x the count of non-degenerate triangles.
void ConvertStripToTrianglesU16(const uint16_t* strip, uint32_t count, uint16_t* out);
void ConvertStripToTrianglesU32(const uint32_t* strip, uint32_t count, uint32_t* out);
void ConvertStripToTrianglesU16ToU32(const uint16_t* strip, uint32_t count, uint32_t* out);
void AppendStripAsTrianglesU16(const uint16_t* strip, uint32_t count, std::vector<uint32_t>& out);
void AppendStripAsTrianglesU32(const uint32_t* strip, uint32_t count, std::vector<uint32_t>& out);

// One strip for the whole list (a trailing incomplete triangle is ignored). False, with an
// empty output, for no indices and for a list with an edge shared by three or more triangles.
bool BuildTriangleStrip(const uint32_t* triangles, uint32_t indexCount, std::vector<uint32_t>& out);
