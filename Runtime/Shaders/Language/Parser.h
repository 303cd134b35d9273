#pragma once
// The shader language's parser entry: one parse at a time, process-wide state.
#include <cstddef>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Shaders/Language/ParseTree.h"

class ShaderErrors;

namespace Tintforge
{
// Adds "Parse error: <message>" as an error at the lexer's current line to the error set of
// the parse in progress (nothing when there is none).
void ReportParseError(const char* message);
// The error set messages go to; ParseShaderSource sets and clears it. Tests of the lexer
// alone set it themselves.
void SetParseErrors(ShaderErrors* errors);
ShaderErrors* GetParseErrors();

// The render-state stack of the parse: PushParserState pushes a copy of the top.
void PushParserState();
void PopParserState();
ParserPassState& TopParserState();
} // namespace Tintforge

// Parses one shader source for a program platform (Tintforge::IsSubProgramSkipped). Returns
// the parse tree (delete with Tintforge::DeleteParserShader), or null when the text is no
// shader; messages go to errors in every case, and a tree can come back with errors in it.
Tintforge::ParserShader* ParseShaderSource(const char* text, size_t length, int platform, ShaderErrors& errors);

// The name of the last shader parsed (empty when its parse stopped before the name).
const EngineString& GetCurrentShaderName();
// Builds that parse another shader midway save the name and put it back with this.
void SetCurrentShaderName(const EngineString& name);
