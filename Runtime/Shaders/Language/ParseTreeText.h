#pragma once
// The parse tree as indented text, one record or value per line: every state value is shown
// as its literal or as the bracketed property name that supplies it. Used by kyrel-shader
// and its golden-text test.
#include "Runtime/Memory/STLAllocator.h"

class ShaderErrors;
namespace Tintforge { struct ParserShader; }

EngineString ParseTreeToText(const Tintforge::ParserShader& shader);
// One line per entry: "error|warning <line>: <message>".
EngineString ShaderErrorsToText(const ShaderErrors& errors);
