#pragma once
// The shader language's lexer: a longest-match scanner with nine lexical states (the general
// one and eight context states in which a few words become keywords). It counts lines for
// messages, skips comments, reads the #line, #warning and #error directives and hands out
// literal values. One text is scanned at a time; all lexer state is process-wide.
#include <cstddef>

class StackAllocator;

namespace Tintforge
{
// Named token kinds. 0 is the end of input; single characters are their own (signed) code.
enum TokenKind
{
    kTokShader = 258,
    kTokPass = 259,
    kTokUsePass = 260,
    kTokGrabPass = 261,
    kTokMatrix = 262,
    kTokMatrixHalf = 263,
    kTokZTest = 264,
    kTokAlphaTest = 265,
    kTokCull = 266,
    kTokBlend = 267,
    kTokBlendOp = 268,
    kTokColorMask = 269,
    kTokSeparateSpecular = 270,
    kTokCombine = 271,
    kTokOne = 272,
    kTokLerp = 273,
    kTokDot3 = 274,
    kTokDot3Rgba = 275,
    kTokSetTexture = 276,
    kTokSubShader = 277,
    kTokTexGen = 278,
    kTokLightmapMode = 279,
    kTokColor = 280,
    kTokConstantColor = 281,
    kTokLighting = 282,
    kTokAlphaToMask = 283,
    kTokMaterial = 284,
    kTokAmbient = 285,
    kTokDiffuse = 286,
    kTokSpecular = 287,
    kTokEmission = 288,
    kTokShininess = 289,
    kTokProperties = 290,
    kTokFloat = 291,
    kTokRange = 292,
    kTokVector = 293,
    kTokColorMaterial = 294,
    kTokZWrite = 295,
    kTokQuad = 296,
    kTokDouble = 297,
    kTokBindChannels = 298,
    kTokBind = 299,
    kTokTags = 300,
    kTokFog = 301,
    kTokOffset = 302,
    kTokName = 303,
    kTokKeywords = 304,
    kTokProgram = 305,
    kTokCategory = 306,
    kTokFallback = 307,
    kTokDependency = 308,
    kTokLod = 309,
    kTokSubProgram = 310,
    kTokCustomEditor = 311,
    kTokGpuProgramID = 312,
    kTokConstBuffer = 313,
    kTokBindCB = 314,
    kTokSetBuffer = 315,
    kTokVectorInt = 316,
    kTokScalarInt = 317,
    kTokVectorBool = 318,
    kTokScalarBool = 319,
    kTokVectorHalf = 320,
    kTokScalarHalf = 321,
    kTokVectorShort = 322,
    kTokScalarShort = 323,
    kTokDensity = 324,
    kTokMode = 325,
    kTokOn = 326,
    kTokOff = 327,
    kTokStencil = 328,
    kTokRef = 329,
    kTokReadMask = 330,
    kTokWriteMask = 331,
    kTokComp = 332,
    kTokStencilPass = 333,
    kTokStencilFail = 334,
    kTokStencilZFail = 335,
    kTokCompFront = 336,
    kTokPassFront = 337,
    kTokFailFront = 338,
    kTokZFailFront = 339,
    kTokCompBack = 340,
    kTokPassBack = 341,
    kTokFailBack = 342,
    kTokZFailBack = 343,
    kTokID = 344,
    kTokString = 345,
    kTokVarRef = 346,
    kTokNumber = 347,
    kTokCullMode = 348,
    kTokBlendFactor = 349,
    kTokBlendOpValue = 350,
    kTokCompareFunc = 351,
    kTokTexGenMode = 352,
    kTokColorMaskValue = 353,
    kTokChannel = 354,
    kTokFogMode = 355,
    kTokCombineSource = 356,
    kTokTextureDimension = 357,
    kTokColorMaterialMode = 358,
    kTokStencilOp = 359,
};

// The value of the last token: an integer (enumerated words, colour masks), a float
// (NUMBER) or a NUL-terminated string (ID, STRING, VARREF) owned by whoever takes it, to be
// given back with LexFreeString.
union TokenValue
{
    int intValue;
    float floatValue;
    char* stringValue;
};

// The lexical states, for tests and tools.
enum LexState
{
    kLexInitial = 0,
    kLexTextureStage,
    kLexFogBlock,
    kLexColorMaterialMode,
    kLexStencilBlock,
    kLexTexGenMode,
    kLexChannelName,
    kLexCompareFunction,
    kLexColorMaskValue,
};

// Starts a scan of a private copy of the text (line 1, state Initial). A scanner fault is
// reported (as LexNextToken does) and leaves an empty token stream.
void LexBegin(const char* text, size_t length);
// The next token kind, its value in LexTokenValue(); 0 at the end of input, after an
// unterminated comment or directive, and after a scanner fault. A fault (memory for the
// scanner's buffers, an internal inconsistency) is reported as "Parse error: <what>", resets
// the scanner and ends the stream; the next LexBegin starts afresh.
int LexNextToken();
// Releases the private copy and every scanner buffer.
void LexEnd();
// Reads one raw character past the current token; 0 at the end of input.
int LexReadChar();

const TokenValue& LexTokenValue();
int LexCurrentLine();
int LexCurrentState();
// True when the current scan ended in a scanner fault.
bool LexHadFault();

// Where string values come from: the parse's arena when one is set, else the shader label.
void LexSetStringArena(StackAllocator* arena);
void LexFreeString(char* text);

// Test hook: the n-th next allocation of the scanner's buffers fails (1 = the next one);
// 0 switches the hook off.
void LexFailAllocationAfter(int count);
} // namespace Tintforge
