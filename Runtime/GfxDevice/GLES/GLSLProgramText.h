#pragma once
// Text work on GLSL program sources, without GL: splitting a program text into its vertex and
// fragment sources, and splicing fog into a pair of sources.
#include <string>

// The text between "#ifdef <tag>" and its matching "#endif" (nested "#if" directives count).
// When remainder is given and the block is found, it becomes the text without the marker,
// the block and the "#endif" with the one character after it. Empty when there is no block.
std::string ExtractShaderBlock(const char* tag, const std::string& text, std::string* remainder);
// Vertex source = common text + the VERTEX block; fragment source = common text + FRAGMENT.
void SplitGLSLProgramText(const std::string& text, std::string& vertexText, std::string& fragmentText);

// From start, past white space and whole lines that begin with "#".
size_t SkipShaderPreamble(const std::string& text, size_t start);
// The number of a leading "#version" directive; 0 without one.
int ParseShaderVersion(const std::string& text);
// Past the next ";" (when there is one) and the line breaks after it; whether the position
// is still inside the text.
bool AdvancePastStatement(const std::string& text, size_t& position);
// Replaces every occurrence of a non-empty `from` at or after start.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to, size_t start);

// Whether the vertex text leaves room for two more varying vectors.
bool HasRoomForFogVaryings(const std::string& vertexText, int maxVaryingVectors);
// Splices fog of the mode (1 linear, 2 exp, 3 exp2) into both texts; with twoVaryings the fog
// colour is premultiplied per vertex. False, with the texts in an unspecified state, when the
// texts do not have the shape the patch needs.
bool PatchGLSLFog(std::string& vertexText, std::string& fragmentText, int fogMode, bool twoVaryings);
