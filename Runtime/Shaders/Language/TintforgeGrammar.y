%{
// The shader language's grammar. Generated into the build folder by bison; see Parser.h.
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Shaders/Language/Lexer.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/Language/PropertyNameLink.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderUtility.h"
#include "Runtime/Strings/StringUtility.h"

using namespace Tintforge;

typedef std::vector<std::unique_ptr<ParserBasePass>> PassList;
typedef std::vector<ParserTextureStage> StageList;
struct Vector4Literal
{
    float v[4];
};

// The parse stack starts small and doubles, up to a bound that deeply nested input reaches
// as "memory exhausted".
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
// The semantic values are plain data, so the stack may grow by copying.
#define TINTFORGE_YYSTYPE_IS_TRIVIAL 1

namespace Tintforge
{
static ParserShader* s_Shader = nullptr;
static ShaderErrors* s_Errors = nullptr;
static int s_Platform = 0;
static std::vector<ParserPassState*> s_StateStack;
static std::unique_ptr<ParserProgram> s_ProgramSlots[kProgramSlotCount];
static bool s_SkipSubProgram = false;
static EngineString s_CurrentShaderName;
// Set when the scanner faulted: the fault was reported, the parser's own "syntax error"
// that follows the cut-off token stream is not.
static bool s_SuppressSyntaxError = false;

// Numbers used as indexes, counts and sizes: truncated toward zero and saturated into 32 bits.
static int ToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

static EngineString TakeString(char* text)
{
    EngineString result(text != nullptr ? text : "");
    LexFreeString(text);
    return result;
}

static int TakePropertyName(char* text)
{
    const int id = InternPropertyName(text != nullptr ? text : "");
    LexFreeString(text);
    return id;
}

static void AddLineError(const EngineString& message)
{
    if (s_Errors != nullptr)
        s_Errors->AddError(message.c_str(), LexCurrentLine(), false);
}

static bool CheckIndex(int index, const char* name)
{
    if (index >= 0)
        return true;
    AddLineError(FormatString("Parameter '%s' has a negative index (%d); ignored", name, index));
    return false;
}

static bool CheckSize(int size, const char* name, const char* what)
{
    if (size >= 1 && size <= 4)
        return true;
    AddLineError(FormatString("Parameter '%s' has %d %s; ignored (1 to 4)", name, size, what));
    return false;
}

static void AddValueParam(ParserSubProgram* sub, int type, float index, char* name, int dim)
{
    if (sub != nullptr && CheckIndex(ToInt(index), name) && CheckSize(dim, name, "components"))
        sub->AddValueParameter(type, ToInt(index), dim, name);
    LexFreeString(name);
}

static void AddMatrixParam(ParserSubProgram* sub, int type, float index, char* name, int rows)
{
    if (sub != nullptr && CheckIndex(ToInt(index), name) && CheckSize(rows, name, "rows"))
        sub->AddMatrixParameter(type, ToInt(index), name, rows);
    LexFreeString(name);
}

static void AddTextureParam(ParserSubProgram* sub, int index, char* name, int dim, int samplerIndex)
{
    if (sub != nullptr && CheckIndex(index, name))
    {
        if (samplerIndex < 0)
            AddLineError(FormatString("Parameter '%s' has a negative sampler index (%d); ignored", name, samplerIndex));
        else
            sub->AddTextureParameter(index, name, dim, samplerIndex);
    }
    LexFreeString(name);
}

static void BindSubProgramChannel(ParserSubProgram* sub, char* sourceName, int target)
{
    if (sub != nullptr)
        sub->channels.Bind(GetShaderChannelFromName(sourceName), target, false, s_Errors);
    LexFreeString(sourceName);
}

static void SetProgram(char* typeName, ParserProgram* program)
{
    static const char* const kTypes[kProgramSlotCount] = {nullptr, "vp", "fp", "gp", "hp", "dp"};
    std::unique_ptr<ParserProgram> owned(program);
    int type = 0;
    for (int i = 1; i < kProgramSlotCount; ++i)
    {
        if (strcmp(typeName, kTypes[i]) == 0)
            type = i;
    }
    if (type == 0)
        AddLineError(EngineString("Shader program had errors"));
    else
    {
        if (s_ProgramSlots[type] != nullptr)
            AddLineError(FormatString("Shader program of type '%s' already exists", typeName));
        s_ProgramSlots[type] = std::move(owned);
    }
    LexFreeString(typeName);
}

static void InsertTags(ShaderTagMap& into, ShaderTagMap* from)
{
    // insert keeps the value of a key already present
    into.insert(from->begin(), from->end());
    delete from;
}

static void ClearProgramSlots()
{
    for (std::unique_ptr<ParserProgram>& slot : s_ProgramSlots)
        slot.reset();
}
} // namespace Tintforge

static int tintforge_yylex();
static void tintforge_yyerror(const char* message);
%}

%define api.prefix {tintforge_yy}

%union {
    int intValue;
    float floatValue;
    char* stringValue;
    uint32_t word;
    Tintforge::FloatVal floatVal;
    Tintforge::VectorVal vectorVal;
    Vector4Literal vector4;
    bool flag;
    Tintforge::PropertyList* propertyList;
    Tintforge::StringList* stringList;
    Tintforge::TextureOptions* textureOptions;
    ShaderTagMap* tagMap;
    Tintforge::ChannelBindings* bindings;
    Tintforge::ParserProgram* program;
    Tintforge::ParserSubProgram* subProgram;
    Tintforge::ParserBasePass* pass;
    Tintforge::ParserGrabPass* grabPass;
    PassList* passList;
    StageList* stageList;
    Tintforge::ParserTextureStage* stage;
}

%token SHADER 258 PASS 259 USEPASS 260 GRABPASS 261 MATRIX 262 MATRIXHALF 263 ZTEST 264 ALPHATEST 265
%token CULL 266 BLEND 267 BLENDOP 268 COLORMASK 269 SEPARATESPECULAR 270 COMBINE 271 ONE 272 LERP 273
%token DOT3 274 DOT3RGBA 275 SETTEXTURE 276 SUBSHADER 277 TEXGEN 278 LIGHTMAPMODE 279 COLOR 280
%token CONSTANTCOLOR 281 LIGHTING 282 ALPHATOMASK 283 MATERIAL 284 AMBIENT 285 DIFFUSE 286 SPECULAR 287
%token EMISSION 288 SHININESS 289 PROPERTIES 290 FLOAT 291 RANGE 292 VECTOR 293 COLORMATERIAL 294
%token ZWRITE 295 QUAD 296 DOUBLE 297 BINDCHANNELS 298 BIND 299 TAGS 300 FOG 301 OFFSET 302 NAME 303
%token KEYWORDS 304 PROGRAM 305 CATEGORY 306 FALLBACK 307 DEPENDENCY 308 LOD 309 SUBPROGRAM 310
%token CUSTOMEDITOR 311 GPUPROGRAMID 312 CONSTBUFFER 313 BINDCB 314 SETBUFFER 315 VECTORINT 316
%token SCALARINT 317 VECTORBOOL 318 SCALARBOOL 319 VECTORHALF 320 SCALARHALF 321 VECTORSHORT 322
%token SCALARSHORT 323 DENSITY 324 MODE 325 ON 326 OFF 327 STENCIL 328 REF 329 READMASK 330 WRITEMASK 331
%token COMP 332 STENCIL_PASS 333 STENCIL_FAIL 334 STENCIL_ZFAIL 335 COMPFRONT 336 PASSFRONT 337
%token FAILFRONT 338 ZFAILFRONT 339 COMPBACK 340 PASSBACK 341 FAILBACK 342 ZFAILBACK 343
%token <stringValue> ID 344 STRING 345 VARREF 346
%token <floatValue> NUMBER 347
%token <intValue> CULL_MODE 348 BLEND_FACTOR 349 BLEND_OP 350 COMPARE_FUNC 351 TEXGEN_MODE 352 COLOR_MASK 353
%token <intValue> CHANNEL 354 FOG_MODE 355 COMBINE_SOURCE 356 TEXTURE_DIMENSION 357 COLOR_MATERIAL_MODE 358 STENCIL_OP 359

%type <propertyList> properties property_list
%type <stringList> attributes keyword_list
%type <vector4> vector_literal
%type <textureOptions> texture_options
%type <tagMap> tag_list
%type <bindings> channel_bindings
%type <program> program_body
%type <subProgram> subprogram_body
%type <pass> pass
%type <grabPass> grabpass_body
%type <passList> pass_list
%type <stageList> texture_stage_list
%type <stage> texture_stage stage_body
%type <floatVal> float_value blend_factor_value blend_op_value color_mask_value compare_value stencil_op_value cull_value switch_value
%type <vectorVal> color_value
%type <flag> on_off
%type <word> combine
%type <intValue> combine_source combine_scale combine_operator

%destructor { Tintforge::LexFreeString($$); } <stringValue>
%destructor { delete $$; } <propertyList> <stringList> <textureOptions> <tagMap> <bindings> <program> <subProgram> <pass> <grabPass> <passList> <stageList> <stage>

%%

shader
    : SHADER STRING
        {
            s_Shader->name = $2;
            s_CurrentShaderName = $2;
            LexFreeString($2);
            $2 = nullptr;
        }
      '{' properties
        {
            if ($5 != nullptr)
            {
                s_Shader->properties = *$5;
                delete $5;
                $5 = nullptr;
            }
        }
      shader_body '}'
    ;

properties
    : %empty                                { $$ = nullptr; }
    | PROPERTIES '{' property_list '}'      { $$ = $3; }
    ;

shader_body
    : %empty
    | shader_body category
    | shader_body subshader
    | shader_body FALLBACK STRING           { s_Shader->fallback = TakeString($3); }
    | shader_body FALLBACK STRING ',' NUMBER { s_Shader->fallback = TakeString($3); }
    | shader_body FALLBACK OFF              { s_Shader->fallbackOff = true; }
    | shader_body DEPENDENCY STRING '=' STRING
        {
            EngineString first = TakeString($3);
            EngineString second = TakeString($5);
            s_Shader->dependencies.emplace_back(first, second);
        }
    | shader_body CUSTOMEDITOR STRING       { s_Shader->customEditor = TakeString($3); }
    ;

category
    : CATEGORY '{' { PushParserState(); } state_list shader_body '}' { PopParserState(); }
    ;

subshader
    : SUBSHADER '{' { PushParserState(); } pass_list '}'
        {
            std::unique_ptr<ParserSubShader> subShader(new ParserSubShader());
            subShader->tags = TopParserState().tags;
            subShader->lod = TopParserState().lod;
            subShader->passes = std::move(*$4);
            delete $4;
            s_Shader->subShaders.push_back(std::move(subShader));
            PopParserState();
        }
    ;

pass_list
    : state_list pass                       { $$ = new PassList(); $$->emplace_back($2); }
    | pass_list state_list pass             { $$ = $1; $$->emplace_back($3); }
    ;

pass
    : PASS '{' { PushParserState(); ClearProgramSlots(); } state_list texture_stage_list '}'
        {
            ParserPass* pass = new ParserPass(TopParserState());
            for (int i = 0; i < kProgramSlotCount; ++i)
                pass->programs[i] = std::move(s_ProgramSlots[i]);
            pass->textureStages = *$5;
            delete $5;
            PopParserState();
            $$ = pass;
        }
    | GRABPASS '{' grabpass_body '}'        { $$ = $3; }
    | USEPASS STRING                        { $$ = new ParserUsePass($2); LexFreeString($2); }
    ;

grabpass_body
    : %empty                                { $$ = new ParserGrabPass(); }
    | grabpass_body TAGS '{' tag_list '}'   { $$ = $1; InsertTags($$->tags, $4); }
    | grabpass_body NAME STRING             { $$ = $1; $$->name = ToUpperAscii($3); LexFreeString($3); }
    | grabpass_body STRING                  { $$ = $1; $$->textureName = TakeString($2); }
    ;

property_list
    : %empty                                { $$ = new PropertyList(); }
    | property_list attributes ID '(' STRING ',' COLOR ')' '=' vector_literal
        {
            $$ = $1;
            AddColorProperty(*$$, $3, $5, *$2, $10.v);
            delete $2; LexFreeString($3); LexFreeString($5);
        }
    | property_list attributes ID '(' STRING ',' FLOAT ')' '=' vector_literal
        {
            $$ = $1;
            AddVectorProperty(*$$, $3, $5, *$2, $10.v);
            delete $2; LexFreeString($3); LexFreeString($5);
        }
    | property_list attributes ID '(' STRING ',' VECTOR ')' '=' vector_literal
        {
            $$ = $1;
            AddVectorProperty(*$$, $3, $5, *$2, $10.v);
            delete $2; LexFreeString($3); LexFreeString($5);
        }
    | property_list attributes ID '(' STRING ',' FLOAT ')' '=' NUMBER
        {
            $$ = $1;
            AddFloatProperty(*$$, $3, $5, *$2, $10);
            delete $2; LexFreeString($3); LexFreeString($5);
        }
    | property_list attributes ID '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        {
            $$ = $1;
            AddRangeProperty(*$$, $3, $5, *$2, $15, $9, $11);
            delete $2; LexFreeString($3); LexFreeString($5);
        }
    | property_list attributes ID '(' STRING ',' TEXTURE_DIMENSION ')' '=' STRING
        {
            $$ = $1;
            TextureOptions options;
            options.defaultName = $10;
            options.dimension = $7;
            AddTextureProperty(*$$, $3, $5, *$2, options);
            delete $2; LexFreeString($3); LexFreeString($5); LexFreeString($10);
        }
    | property_list attributes ID '(' STRING ',' TEXTURE_DIMENSION ')' '=' STRING '{' texture_options '}'
        {
            $$ = $1;
            $12->defaultName = $10;
            $12->dimension = $7;
            AddTextureProperty(*$$, $3, $5, *$2, *$12);
            delete $2; delete $12; LexFreeString($3); LexFreeString($5); LexFreeString($10);
        }
    ;

attributes
    : %empty                                { $$ = new StringList(); }
    | attributes VARREF                     { $$ = $1; $$->push_back(TakeString($2)); }
    ;

vector_literal
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')'   { $$ = Vector4Literal{{$2, $4, $6, $8}}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')'              { $$ = Vector4Literal{{$2, $4, $6, 1.0f}}; }
    ;

texture_options
    : %empty                                { $$ = new TextureOptions(); }
    | texture_options TEXTURE_DIMENSION     { $$ = $1; $$->dimension = $2; }
    | texture_options TEXGEN TEXGEN_MODE    { $$ = $1; $$->texGenMode = $3; }
    | texture_options MATRIX VARREF         { $$ = $1; $$->matrixName = TakeString($3); }
    | texture_options LIGHTMAPMODE          { $$ = $1; }
    ;

tag_list
    : %empty                                { $$ = new ShaderTagMap(); }
    | tag_list ID '=' ID                    { $$ = $1; (*$$)[GetShaderTagID($2)] = GetShaderTagID($4); LexFreeString($2); LexFreeString($4); }
    | tag_list STRING '=' STRING            { $$ = $1; (*$$)[GetShaderTagID($2)] = GetShaderTagID($4); LexFreeString($2); LexFreeString($4); }
    ;

channel_bindings
    : BIND STRING ',' CHANNEL
        {
            $$ = new ChannelBindings();
            $$->Bind(GetShaderChannelFromName($2), $4, true, s_Errors);
            LexFreeString($2);
        }
    | channel_bindings BIND STRING ',' CHANNEL
        {
            $$ = $1;
            $$->Bind(GetShaderChannelFromName($3), $5, true, s_Errors);
            LexFreeString($3);
        }
    ;

state_list
    : %empty
    | state_list LOD NUMBER                 { TopParserState().lod = ToInt($3); }
    | state_list NAME STRING                { TopParserState().name = ToUpperAscii($3); LexFreeString($3); }
    | state_list TAGS '{' tag_list '}'      { InsertTags(TopParserState().tags, $4); }
    | state_list BINDCHANNELS '{' channel_bindings '}' { TopParserState().state.channels.Merge(*$4); delete $4; }
    | state_list GPUPROGRAMID NUMBER        { TopParserState().state.gpuProgramID = ToInt($3); }
    | state_list PROGRAM STRING '{' program_body '}' { SetProgram($3, $5); }
    | state_list COLOR color_value          { TopParserState().state.color = $3; }
    | state_list LIGHTING on_off            { TopParserState().state.lighting = $3; }
    | state_list ALPHATOMASK switch_value   { TopParserState().state.alphaToMask = $3; }
    | state_list ZTEST compare_value        { TopParserState().state.zTest = $3; }
    | state_list ZTEST ON                   { TopParserState().state.zTest = FloatVal::Literal(4); }
    | state_list ZTEST OFF                  { TopParserState().state.zTest = FloatVal::Literal(0); }
    | state_list ZWRITE switch_value        { TopParserState().state.zWrite = $3; }
    | state_list COLORMATERIAL COLOR_MATERIAL_MODE { TopParserState().state.colorMaterial = $3; }
    | state_list COLORMASK color_mask_value { TopParserState().state.colorMask = $3; }
    | state_list ALPHATEST compare_value float_value
        {
            TopParserState().state.alphaTest = $3;
            TopParserState().state.alphaTestRef = $4;
        }
    | state_list ALPHATEST ON float_value
        {
            TopParserState().state.alphaTest = FloatVal::Literal(4);
            TopParserState().state.alphaTestRef = $4;
        }
    | state_list ALPHATEST OFF              { TopParserState().state.alphaTest = FloatVal::Literal(0); }
    | state_list CULL cull_value            { TopParserState().state.cull = $3; }
    | state_list CULL OFF                   { TopParserState().state.cull = FloatVal::Literal(0); }
    | state_list BLEND blend_factor_value blend_factor_value ',' blend_factor_value blend_factor_value
        {
            ParserRenderState& s = TopParserState().state;
            s.blendSrc = $3;
            s.blendDst = $4;
            s.blendSrcAlpha = $6;
            s.blendDstAlpha = $7;
        }
    | state_list BLEND blend_factor_value blend_factor_value
        {
            ParserRenderState& s = TopParserState().state;
            s.blendSrc = s.blendSrcAlpha = $3;
            s.blendDst = s.blendDstAlpha = $4;
        }
    | state_list BLEND OFF
        {
            ParserRenderState& s = TopParserState().state;
            s.blendSrc = s.blendSrcAlpha = FloatVal::Literal(1);
            s.blendDst = s.blendDstAlpha = FloatVal::Literal(0);
        }
    | state_list BLENDOP blend_op_value ',' blend_op_value
        {
            TopParserState().state.blendOp = $3;
            TopParserState().state.blendOpAlpha = $5;
        }
    | state_list BLENDOP blend_op_value     { TopParserState().state.blendOp = TopParserState().state.blendOpAlpha = $3; }
    | state_list SEPARATESPECULAR on_off    { TopParserState().state.separateSpecular = $3; }
    | state_list OFFSET float_value ',' float_value
        {
            TopParserState().state.offsetFactor = $3;
            TopParserState().state.offsetUnits = $5;
        }
    | state_list FOG '{' fog_body '}'
        {
            ParserRenderState& block = TopParserState().state;
            ParserRenderState& under = s_StateStack[s_StateStack.size() - 2]->state;
            under.fogStart = block.fogStart;
            under.fogEnd = block.fogEnd;
            under.fogDensity = block.fogDensity;
            under.fogColor = block.fogColor;
            under.fogMode = block.fogMode;
            PopParserState();
        }
    | state_list MATERIAL '{' material_body '}'
        {
            ParserRenderState& block = TopParserState().state;
            ParserRenderState& under = s_StateStack[s_StateStack.size() - 2]->state;
            under.diffuse = block.diffuse;
            under.ambient = block.ambient;
            under.specular = block.specular;
            under.emission = block.emission;
            under.shininess = block.shininess;
            PopParserState();
        }
    | state_list STENCIL '{' stencil_body '}'
        {
            ParserRenderState& block = TopParserState().state;
            ParserRenderState& under = s_StateStack[s_StateStack.size() - 2]->state;
            under.stencilPass = block.stencilPass;
            under.stencilFail = block.stencilFail;
            under.stencilZFail = block.stencilZFail;
            under.stencilComp = block.stencilComp;
            under.stencilPassFront = block.stencilPassFront;
            under.stencilFailFront = block.stencilFailFront;
            under.stencilZFailFront = block.stencilZFailFront;
            under.stencilCompFront = block.stencilCompFront;
            under.stencilPassBack = block.stencilPassBack;
            under.stencilFailBack = block.stencilFailBack;
            under.stencilZFailBack = block.stencilZFailBack;
            under.stencilCompBack = block.stencilCompBack;
            under.stencilReadMask = block.stencilReadMask;
            under.stencilWriteMask = block.stencilWriteMask;
            under.stencilRef = block.stencilRef;
            PopParserState();
        }
    ;

program_body
    : %empty                                { $$ = new ParserProgram(); }
    | program_body SUBPROGRAM STRING '{'
        {
            s_SkipSubProgram = IsSubProgramSkipped(s_Platform, $3);
        }
      subprogram_body '}'
        {
            $$ = $1;
            if ($6 != nullptr)
                $$->subPrograms.emplace_back($6);
            LexFreeString($3);
            s_SkipSubProgram = false;
        }
    | program_body SUBPROGRAM '{' subprogram_body '}'
        {
            $$ = $1;
            if ($4 != nullptr)
                $$->subPrograms.emplace_back($4);
            s_SkipSubProgram = false;
        }
    ;

subprogram_body
    : %empty                                { $$ = s_SkipSubProgram ? nullptr : new ParserSubProgram(); }
    | subprogram_body STRING                { $$ = $1; if ($$ != nullptr) $$->text = $2; LexFreeString($2); }
    | subprogram_body BIND STRING CHANNEL   { $$ = $1; BindSubProgramChannel($$, $3, $4); }
    | subprogram_body FLOAT NUMBER VARREF   { $$ = $1; AddValueParam($$, kParamFloat, $3, $4, 1); }
    | subprogram_body VECTOR NUMBER VARREF  { $$ = $1; AddValueParam($$, kParamFloat, $3, $4, 4); }
    | subprogram_body VECTOR NUMBER VARREF NUMBER { $$ = $1; AddValueParam($$, kParamFloat, $3, $4, ToInt($5)); }
    | subprogram_body SCALARINT NUMBER VARREF     { $$ = $1; AddValueParam($$, kParamInt, $3, $4, 1); }
    | subprogram_body SCALARBOOL NUMBER VARREF    { $$ = $1; AddValueParam($$, kParamBool, $3, $4, 1); }
    | subprogram_body SCALARHALF NUMBER VARREF    { $$ = $1; AddValueParam($$, kParamHalf, $3, $4, 1); }
    | subprogram_body SCALARSHORT NUMBER VARREF   { $$ = $1; AddValueParam($$, kParamShort, $3, $4, 1); }
    | subprogram_body VECTORINT NUMBER VARREF NUMBER   { $$ = $1; AddValueParam($$, kParamInt, $3, $4, ToInt($5)); }
    | subprogram_body VECTORBOOL NUMBER VARREF NUMBER  { $$ = $1; AddValueParam($$, kParamBool, $3, $4, ToInt($5)); }
    | subprogram_body VECTORHALF NUMBER VARREF NUMBER  { $$ = $1; AddValueParam($$, kParamHalf, $3, $4, ToInt($5)); }
    | subprogram_body VECTORSHORT NUMBER VARREF NUMBER { $$ = $1; AddValueParam($$, kParamShort, $3, $4, ToInt($5)); }
    | subprogram_body MATRIX NUMBER VARREF        { $$ = $1; AddMatrixParam($$, kParamFloat, $3, $4, 4); }
    | subprogram_body MATRIX NUMBER VARREF NUMBER { $$ = $1; AddMatrixParam($$, kParamFloat, $3, $4, ToInt($5)); }
    | subprogram_body MATRIXHALF NUMBER VARREF    { $$ = $1; AddMatrixParam($$, kParamHalf, $3, $4, 4); }
    | subprogram_body MATRIXHALF NUMBER VARREF NUMBER { $$ = $1; AddMatrixParam($$, kParamHalf, $3, $4, ToInt($5)); }
    | subprogram_body SETTEXTURE NUMBER VARREF TEXTURE_DIMENSION NUMBER
        {
            $$ = $1;
            AddTextureParam($$, ToInt($3), $4, $5, ToInt($6));
        }
    | subprogram_body SETTEXTURE NUMBER VARREF TEXTURE_DIMENSION
        {
            $$ = $1;
            AddTextureParam($$, ToInt($3), $4, $5, ToInt($3));
        }
    | subprogram_body SETTEXTURE VARREF TEXTURE_DIMENSION
        {
            $$ = $1;
            const int index = $$ != nullptr ? int($$->textureParams.size()) : 0;
            AddTextureParam($$, index, $3, $4, index);
        }
    | subprogram_body KEYWORDS '{' keyword_list '}'
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->SetKeywords(*$4, s_Errors, LexCurrentLine());
            delete $4;
        }
    | subprogram_body CONSTBUFFER STRING NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddConstantBuffer($3, ToInt($4));
            LexFreeString($3);
        }
    | subprogram_body BINDCB STRING NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddConstantBufferBinding($3, ToInt($4));
            LexFreeString($3);
        }
    | subprogram_body SETBUFFER NUMBER VARREF
        {
            $$ = $1;
            if ($$ != nullptr && CheckIndex(ToInt($3), $4))
                $$->AddBufferParameter(ToInt($3), $4);
            LexFreeString($4);
        }
    ;

keyword_list
    : %empty                                { $$ = new StringList(); }
    | keyword_list STRING                   { $$ = $1; $$->push_back(TakeString($2)); }
    ;

 /* ---- Value forms */

float_value
    : NUMBER                                { $$ = FloatVal::Literal($1); }
    | VARREF                                { $$ = FloatVal::Property(TakePropertyName($1)); }
    ;

blend_factor_value
    : VARREF                                { $$ = FloatVal::Property(TakePropertyName($1)); }
    | BLEND_FACTOR                          { $$ = FloatVal::Literal(float($1)); }
    ;

blend_op_value
    : VARREF                                { $$ = FloatVal::Property(TakePropertyName($1)); }
    | BLEND_OP                              { $$ = FloatVal::Literal(float($1)); }
    ;

compare_value
    : VARREF                                { $$ = FloatVal::Property(TakePropertyName($1)); }
    | COMPARE_FUNC                          { $$ = FloatVal::Literal(float($1)); }
    ;

stencil_op_value
    : VARREF                                { $$ = FloatVal::Property(TakePropertyName($1)); }
    | STENCIL_OP                            { $$ = FloatVal::Literal(float($1)); }
    ;

cull_value
    : VARREF                                { $$ = FloatVal::Property(TakePropertyName($1)); }
    | CULL_MODE                             { $$ = FloatVal::Literal(float($1)); }
    ;

color_mask_value
    : VARREF                                { $$ = FloatVal::Property(TakePropertyName($1)); }
    | COLOR_MASK                            { $$ = FloatVal::Literal(float($1)); }
    | OFF                                   { $$ = FloatVal::Literal(0); }
    ;

switch_value
    : VARREF                                { $$ = FloatVal::Property(TakePropertyName($1)); }
    | ON                                    { $$ = FloatVal::Literal(1); }
    | OFF                                   { $$ = FloatVal::Literal(0); }
    ;

on_off
    : ON                                    { $$ = true; }
    | OFF                                   { $$ = false; }
    ;

color_value
    : '(' float_value ',' float_value ',' float_value ',' float_value ')'
        {
            $$ = VectorVal{{$2, $4, $6, $8}, -1};
        }
    | '(' float_value ',' float_value ',' float_value ')'
        {
            $$ = VectorVal{{$2, $4, $6, FloatVal::Literal(1)}, -1};
        }
    | VARREF                                { $$ = VectorVal::Property(TakePropertyName($1)); }
    ;

 /* ---- State blocks: each works on a copy of the state, copied back at its closing brace */

fog_body
    : %empty                                { PushParserState(); }
    | fog_body COLOR color_value            { TopParserState().state.fogColor = $3; }
    | fog_body MODE FOG_MODE                { TopParserState().state.fogMode = $3; }
    | fog_body DENSITY float_value          { TopParserState().state.fogDensity = $3; }
    | fog_body RANGE float_value ',' float_value
        {
            TopParserState().state.fogStart = $3;
            TopParserState().state.fogEnd = $5;
        }
    ;

material_body
    : %empty                                { PushParserState(); }
    | material_body AMBIENT color_value     { TopParserState().state.ambient = $3; }
    | material_body DIFFUSE color_value     { TopParserState().state.diffuse = $3; }
    | material_body SPECULAR color_value    { TopParserState().state.specular = $3; }
    | material_body EMISSION color_value    { TopParserState().state.emission = $3; }
    | material_body SHININESS float_value   { TopParserState().state.shininess = $3; }
    ;

stencil_body
    : %empty                                { PushParserState(); }
    | stencil_body REF float_value          { TopParserState().state.stencilRef = $3; }
    | stencil_body READMASK float_value     { TopParserState().state.stencilReadMask = $3; }
    | stencil_body WRITEMASK float_value    { TopParserState().state.stencilWriteMask = $3; }
    | stencil_body COMP compare_value       { TopParserState().state.stencilComp = $3; }
    | stencil_body COMPFRONT compare_value  { TopParserState().state.stencilCompFront = $3; }
    | stencil_body COMPBACK compare_value   { TopParserState().state.stencilCompBack = $3; }
    | stencil_body STENCIL_PASS stencil_op_value  { TopParserState().state.stencilPass = $3; }
    | stencil_body STENCIL_FAIL stencil_op_value  { TopParserState().state.stencilFail = $3; }
    | stencil_body STENCIL_ZFAIL stencil_op_value { TopParserState().state.stencilZFail = $3; }
    | stencil_body PASSFRONT stencil_op_value     { TopParserState().state.stencilPassFront = $3; }
    | stencil_body FAILFRONT stencil_op_value     { TopParserState().state.stencilFailFront = $3; }
    | stencil_body ZFAILFRONT stencil_op_value    { TopParserState().state.stencilZFailFront = $3; }
    | stencil_body PASSBACK stencil_op_value      { TopParserState().state.stencilPassBack = $3; }
    | stencil_body FAILBACK stencil_op_value      { TopParserState().state.stencilFailBack = $3; }
    | stencil_body ZFAILBACK stencil_op_value     { TopParserState().state.stencilZFailBack = $3; }
    ;

 /* ---- Texture stages */

texture_stage_list
    : %empty                                { $$ = new StageList(); }
    | texture_stage_list texture_stage      { $$ = $1; $$->push_back(*$2); delete $2; }
    ;

texture_stage
    : SETTEXTURE VARREF                     { $$ = new ParserTextureStage(); $$->textureName = TakePropertyName($2); }
    | SETTEXTURE VARREF '{' stage_body '}'  { $$ = $4; $$->textureName = TakePropertyName($2); }
    ;

stage_body
    : %empty                                { $$ = new ParserTextureStage(); }
    | stage_body CONSTANTCOLOR color_value  { $$ = $1; $$->constantColor = $3; $$->hasConstantColor = true; }
    | stage_body COMBINE combine            { $$ = $1; $$->colorCombiner = $$->alphaCombiner = $3; }
    | stage_body COMBINE combine ',' combine
        {
            $$ = $1;
            $$->colorCombiner = $3;
            // The alpha expression's two operand sources read their alpha variants.
            $$->alphaCombiner = $5 | 0x40004u;
        }
    | stage_body MATRIX VARREF              { $$ = $1; $$->matrixName = TakePropertyName($3); }
    ;

combine
    : combine_source combine_scale
        { $$ = (uint32_t($2) << 24) | (uint32_t($1) << 16); }
    | combine_source combine_operator combine_source combine_scale
        { $$ = (uint32_t($4) << 24) | (uint32_t($1) << 16) | (uint32_t($2) << 8) | uint32_t($3); }
    | combine_source '*' combine_source combine_scale
        { $$ = (uint32_t($4) << 24) | (uint32_t($1) << 16) | (1u << 8) | uint32_t($3); }
    | combine_source '*' combine_source '+' combine_source combine_scale
        { $$ = (uint32_t($6) << 24) | (uint32_t($1) << 16) | (uint32_t(0xA0 + $3) << 8) | uint32_t($5); }
    | combine_source '*' combine_source '+' '-' combine_source combine_scale
        { $$ = (uint32_t($7) << 24) | (uint32_t($1) << 16) | (uint32_t(0xC0 + $3) << 8) | uint32_t($6); }
    | combine_source '*' combine_source '-' combine_source combine_scale
        { $$ = (uint32_t($6) << 24) | (uint32_t($1) << 16) | (uint32_t(0xE0 + $3) << 8) | uint32_t($5); }
    ;

combine_source
    : COMBINE_SOURCE                        { $$ = $1; }
    | ONE '-' COMBINE_SOURCE                { $$ = $3 + 8; }
    ;

combine_scale
    : %empty                                { $$ = 1; }
    | DOUBLE                                { $$ = 2; }
    | QUAD                                  { $$ = 4; }
    ;

combine_operator
    : '+'                                   { $$ = 2; }
    | '+' '-'                               { $$ = 3; }
    | '-'                                   { $$ = 4; }
    | DOT3                                  { $$ = 6; }
    | DOT3RGBA                              { $$ = 7; }
    | LERP '(' COMBINE_SOURCE ')'           { $$ = 0x80 + $3; }
    ;

%%

static int tintforge_yylex()
{
    const int kind = LexNextToken();
    const TokenValue& value = LexTokenValue();
    switch (kind)
    {
        case ID:
        case STRING:
        case VARREF:
            tintforge_yylval.stringValue = value.stringValue;
            break;
        case NUMBER:
            tintforge_yylval.floatValue = value.floatValue;
            break;
        default:
            tintforge_yylval.intValue = value.intValue;
            break;
    }
    if (kind == 0 && LexHadFault())
        s_SuppressSyntaxError = true;
    return kind;
}

static void tintforge_yyerror(const char* message)
{
    if (s_SuppressSyntaxError)
        return;
    ReportParseError(message);
}

// The token numbers the lexer returns are the grammar's.
static_assert(int(SHADER) == kTokShader && int(PASS) == kTokPass && int(MATRIX) == kTokMatrix && int(COMBINE) == kTokCombine, "token numbers");
static_assert(int(SUBSHADER) == kTokSubShader && int(COLOR) == kTokColor && int(BIND) == kTokBind && int(KEYWORDS) == kTokKeywords, "token numbers");
static_assert(int(SCALARSHORT) == kTokScalarShort && int(STENCIL) == kTokStencil && int(ZFAILBACK) == kTokZFailBack, "token numbers");
static_assert(int(ID) == kTokID && int(NUMBER) == kTokNumber && int(CHANNEL) == kTokChannel && int(STENCIL_OP) == kTokStencilOp, "token numbers");

namespace Tintforge
{
void ReportParseError(const char* message)
{
    if (s_Errors != nullptr)
        s_Errors->AddError(FormatString("Parse error: %s", message).c_str(), LexCurrentLine(), false);
}

void SetParseErrors(ShaderErrors* errors)
{
    s_Errors = errors;
}

ShaderErrors* GetParseErrors()
{
    return s_Errors;
}

void PushParserState()
{
    ParserPassState* copy = new ParserPassState(*s_StateStack.back());
    s_StateStack.push_back(copy);
}

void PopParserState()
{
    delete s_StateStack.back();
    s_StateStack.pop_back();
}

ParserPassState& TopParserState()
{
    return *s_StateStack.back();
}
} // namespace Tintforge

ParserShader* ParseShaderSource(const char* text, size_t length, int platform, ShaderErrors& errors)
{
    if (length > 2 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB && (unsigned char)text[2] == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    s_Platform = platform;
    ParserPassState defaultState;
    SetDefaultParserPassState(defaultState);
    s_StateStack.push_back(&defaultState);
    s_CurrentShaderName.clear();
    s_Errors = &errors;
    s_SuppressSyntaxError = false;
    s_SkipSubProgram = false;
    s_Shader = NewParserShader();

    int result;
    {
        StackAllocator arena(32768, "ALLOC_TEMP_STRINGS");
        LexSetStringArena(&arena);
        LexBegin(text, length);
        result = tintforge_yyparse();
        LexEnd();
        LexSetStringArena(nullptr);
    }
    if (LexHadFault())
        result = 1;

    ParserShader* shader = s_Shader;
    s_Shader = nullptr;
    s_Errors = nullptr;
    ClearProgramSlots();
    while (s_StateStack.size() > 1)
        PopParserState();
    std::vector<ParserPassState*>().swap(s_StateStack);

    if (result != 0)
    {
        DeleteParserShader(shader);
        return nullptr;
    }
    return shader;
}

const EngineString& GetCurrentShaderName()
{
    return s_CurrentShaderName;
}

void SetCurrentShaderName(const EngineString& name)
{
    s_CurrentShaderName = name;
}
