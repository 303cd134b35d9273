/*
 * Fills and writes the built-in resources file. BuiltinResourcesWriter works in two steps:
 * AddSourceObjects makes the shaders, materials, font and meshes and remembers the font, then
 * AddSkinAndWrite, which needs that font, adds the skin and the dialog textures and writes the
 * file. Within the first step shaders come first, because the materials and the font look theirs
 * up by instance ID among the objects already made. Both steps share the writer and the list of
 * made objects, which the destructor deletes. The shader names gathered on the way let
 * AddScriptMapperNamingBuiltinShaders refer to these shaders from another file.
 */
#include "tools/mkdata/BuiltinResources.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cmath>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/FontEngine.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/Language/ParseTreeText.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/mkdata/BuiltinPrimitives.h"
#include "tools/mkdata/BuiltinSkin.h"
#include "tools/mkdata/BuiltinDialogTextures.h"

#ifndef KYREL_BUILTIN_SOURCES_FOLDER
#define KYREL_BUILTIN_SOURCES_FOLDER "data/builtin"
#endif

const char* const kBuiltinResourcesFileName = "kyrel default resources";

namespace
{
// The default material's shader is found by name only, so it lies outside the table's range.
const int32_t kDiffuseShaderIdentifier = 20000;
const char* const kDiffuseShaderSource = "Diffuse.shader";
// The widget kit's shaders, found by name only as well.
const int32_t kWidgetKitShaderIdentifier = 20001;
const char* const kWidgetKitShaderSource = "WidgetKit-TransparentColored.shader";
const int32_t kWidgetKitTextShaderIdentifier = 20002;
const char* const kWidgetKitTextShaderSource = "WidgetKit-Text.shader";
// So are the canvases' shaders.
const int32_t kUIDefaultShaderIdentifier = 20100;
const char* const kUIDefaultShaderSource = "UI-Default.shader";
const int32_t kUIDefaultFontShaderIdentifier = 20101;
const char* const kUIDefaultFontShaderSource = "UI-DefaultFont.shader";
// And the terrains' splat passes.
const int32_t kTerrainFirstPassShaderIdentifier = 20200;
const char* const kTerrainFirstPassShaderSource = "TerrainSplatmap-FirstPass.shader";
const int32_t kTerrainAddPassShaderIdentifier = 20201;
const char* const kTerrainAddPassShaderSource = "TerrainSplatmap-AddPass.shader";
// The terrains' detail, billboard-tree and tree shaders (the tree shader's billboard shader
// before it, so that its dependency is found when it is built).
const struct
{
    int32_t identifier;
    const char* source;
} kTerrainFoliageShaders[] = {
    {20202, "TerrainDetails-BillboardWavingDoublePass.shader"},
    {20203, "TerrainDetails-Vertexlit.shader"},
    {20204, "TerrainDetails-WavingDoublePass.shader"},
    {20205, "TerrainEngine-BillboardTree.shader"},
    {20206, "Nature-TerrainTreeImposter.shader"},
    {20207, "Nature-TerrainTree.shader"},
};

// The built-in font: DejaVu Sans as a dynamic font of size 16, its glyph texture and material.
const char* const kBuiltinFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Used both to measure the face and as the font's own size, so the stored ascent and line spacing
// belong to this size.
const int kBuiltinFontSize = 16;
const int32_t kBuiltinFontMaterialIdentifier = 10100;
// The font code does not make this shader: it has to come from a shader row of the resource table
// with this identifier, or AddBuiltinFont fails.
const int32_t kBuiltinFontShaderIdentifier = 10101;
const int32_t kBuiltinFontIdentifier = 10102;
const int32_t kBuiltinFontTextureIdentifier = 10103;

// Reads the file whole and in binary mode, since the font's bytes pass through here as well as
// shader text. An empty file counts as read; text is left as it was when the file does not open.
bool ReadSourceFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Objects are created under this ID, and later steps compute it again to find an object made
// earlier, such as a material's shader.
int BuiltinInstanceId(int32_t localIdentifier)
{
    return GetPersistentManager().GetInstanceIdForPath(kBuiltinResourceFilePath, localIdentifier);
}

} // namespace

// Parses the text to check it and to get the name the shader declares for itself; name is set only
// on success. The tree is not kept.
bool ParseDataShaderSource(const std::string& what, const std::string& text, std::string& name)
{
    ShaderErrors errors;
    Tintforge::ParserShaderPtr tree(ParseShaderSource(text.data(), text.size(), 0, errors));
    if (tree == nullptr || errors.HasErrors())
    {
        fprintf(stderr, "kyrel-mkdata: %s does not parse:\n%s", what.c_str(), ShaderErrorsToText(errors).c_str());
        return false;
    }
    name = tree->name.c_str();
    return true;
}

namespace
{
// Makes the shader object of one source, appended to made; false when the source cannot be read
// or parsed.
bool AddBuiltinShader(SerializedFileWriter& writer, std::vector<Object*>& made, const std::string& sourcesFolder, int32_t localIdentifier,
                      const char* fileName, std::vector<BuiltinShaderName>& shaders)
{
    std::string text;
    if (!ReadSourceFile(AppendPathName(sourcesFolder.c_str(), fileName).c_str(), text))
    {
        fprintf(stderr, "kyrel-mkdata: cannot read the built-in shader source %s in %s\n", fileName, sourcesFolder.c_str());
        return false;
    }
    std::string name;
    // Checked before the object is made, so a source with errors stops the run here instead of
    // failing when the player builds it.
    if (!ParseDataShaderSource(fileName, text, name))
        return false;
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, BuiltinInstanceId(localIdentifier), kMemBaseObject, kCreateObjectDefault));
    if (shader == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: cannot make a Shader\n");
        return false;
    }
    made.push_back(shader);
    shader->ResetFields();
    shader->SetName(DeletePathNameExtension(fileName).c_str());
    // Stored as text only: the player builds it for its own device when it loads.
    shader->SetScriptText(EngineString(text.c_str()), 0);
    writer.AddObject(localIdentifier, *shader);
    // Pairs the identifier with the name declared in the text, which need not be the file's name.
    // The object itself is named after the file, so Diffuse.shader gives Diffuse.
    shaders.push_back(BuiltinShaderName{localIdentifier, name});
    return true;
}

// A material row "X.mat" draws with the shader row "X.shader".
bool AddBuiltinMaterial(SerializedFileWriter& writer, std::vector<Object*>& made, const BuiltinResourceRow& row, const BuiltinResourceRow* rows,
                        int rowCount, const std::vector<Object*>& shadersMade)
{
    const std::string shaderName = std::string(DeletePathNameExtension(row.name).c_str()) + ".shader";
    Shader* shader = nullptr;
    for (int i = 0; i < rowCount && shader == nullptr; ++i)
    {
        if (shaderName != rows[i].name)
            continue;
        // A matching row is not enough, since a shader row without a source file was skipped. The
        // shader must be among the objects made, where it is found by instance ID.
        const int instanceID = BuiltinInstanceId(rows[i].localIdentifier);
        for (Object* object : shadersMade)
            if (object->GetInstanceID() == instanceID)
                shader = static_cast<Shader*>(object);
    }
    if (shader == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: the built-in material %s has no shader %s\n", row.name, shaderName.c_str());
        return false;
    }
    Material* material = static_cast<Material*>(CreateObjectByClassId(kClassID_Material, BuiltinInstanceId(row.localIdentifier), kMemBaseObject, kCreateObjectDefault));
    if (material == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: cannot make a Material\n");
        return false;
    }
    made.push_back(material);
    material->ResetFields();
    material->SetName(DeletePathNameExtension(row.name).c_str());
    material->SetShader(shader);
    writer.AddObject(row.localIdentifier, *material);
    return true;
}

// The light shapes of pre-pass lighting, positions only, front faces wound clockwise seen from
// outside. The spheres enclose the unit sphere (each face at least 1 from the centre), so a
// light's range scales them over everything it reaches; the pyramid has its apex at the origin
// and its base (+-1, +-1) at z = 1.
struct LightShape
{
    std::vector<Vector3f> vertices;
    std::vector<uint32_t> indices;
};

LightShape MakeIcosahedron()
{
    // The golden ratio, about 1.618. The 12 corners (0, +-1, +-t) and their rotations through the
    // axes all lie sqrt(1 + t * t), about 1.902, from the origin and form 20 equal faces.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    LightShape shape;
    shape.vertices = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                      {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    shape.indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                     3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    return shape;
}

// Splits every triangle in four, the new corners pushed out to the circumscribed sphere.
LightShape Subdivide(const LightShape& shape)
{
    LightShape out;
    // The old corners keep their places, so the input's indices are valid in out as well; new
    // corners follow after them.
    out.vertices = shape.vertices;
    // Taken from one corner, so all corners must lie at the same distance from the origin, as the
    // icosahedron's do.
    const float radius = Magnitude(shape.vertices[0]);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
    auto middle = [&](uint32_t a, uint32_t b) {
        // Smaller index first, so that both faces at an edge find the same middle: face 0, 11, 5
        // asks for (5, 0) and face 0, 5, 1 for (0, 5). The icosahedron's 30 edges thus add 30
        // vertices, 42 in all, and not 60.
        const std::pair<uint32_t, uint32_t> key(std::min(a, b), std::max(a, b));
        auto found = middles.find(key);
        if (found != middles.end())
            return found->second;
        const uint32_t index = uint32_t(out.vertices.size());
        out.vertices.push_back(Normalize(out.vertices[a] + out.vertices[b]) * radius);
        middles[key] = index;
        return index;
    };
    for (size_t i = 0; i < shape.indices.size(); i += 3)
    {
        const uint32_t a = shape.indices[i], b = shape.indices[i + 1], c = shape.indices[i + 2];
        const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        // Three corner triangles and the one between the middles, each going round in the same
        // direction as a, b, c, so the winding carries over. 20 faces become 80.
        const uint32_t faces[12] = {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca};
        out.indices.insert(out.indices.end(), faces, faces + 12);
    }
    return out;
}

// Scales the closed solid so that its nearest face plane lies at distance 1 from the origin,
// and winds each face clockwise seen from outside.
void EncloseUnitSphere(LightShape& shape)
{
    // Starts above any distance these shapes have. The origin must lie strictly inside the solid:
    // a face plane through it would make nearest 0 and lead to a division by zero below.
    float nearest = 1e30f;
    for (size_t i = 0; i < shape.indices.size(); i += 3)
    {
        Vector3f& a = shape.vertices[shape.indices[i]];
        const Vector3f& b = shape.vertices[shape.indices[i + 1]];
        const Vector3f& c = shape.vertices[shape.indices[i + 2]];
        const Vector3f normal = Normalize(Cross(b - a, c - a));
        // With a unit normal, the dot product with any corner of the face gives the distance of
        // its plane from the origin.
        const float distance = std::fabs(Dot(normal, a));
        nearest = std::min(nearest, distance);
        // Counter-clockwise seen from outside: swap to clockwise.
        if (Dot(normal, a) > 0.0f)
            std::swap(shape.indices[i + 1], shape.indices[i + 2]);
    }
    // The nearest face is known only after the whole loop. For the icosahedron it lies about 1.512
    // away, so its corners move from 1.902 to about 1.258 and its face centres to 1.
    for (Vector3f& v : shape.vertices)
        v = v / nearest;
}

LightShape MakePyramid()
{
    LightShape shape;
    shape.vertices = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    shape.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3};
    // The same winding rule as the spheres, about the solid's centre.
    const Vector3f centre(0.0f, 0.0f, 0.75f);
    // The origin cannot serve as the inside point here: it is the apex, so the planes of the four
    // sides pass through it and the test would give 0 for them. (0, 0, 0.75) is the pyramid's
    // centre of mass, three quarters of the way from the apex to the base.
    for (size_t i = 0; i < shape.indices.size(); i += 3)
    {
        const Vector3f& a = shape.vertices[shape.indices[i]];
        const Vector3f& b = shape.vertices[shape.indices[i + 1]];
        const Vector3f& c = shape.vertices[shape.indices[i + 2]];
        if (Dot(Cross(b - a, c - a), a - centre) > 0.0f)
            std::swap(shape.indices[i + 1], shape.indices[i + 2]);
    }
    return shape;
}

bool AddBuiltinMesh(SerializedFileWriter& writer, std::vector<Object*>& made, const BuiltinResourceRow& row, const LightShape& shape)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, BuiltinInstanceId(row.localIdentifier), kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: cannot make a Mesh\n");
        return false;
    }
    made.push_back(mesh);
    mesh->ResetFields();
    mesh->SetName(DeletePathNameExtension(row.name).c_str());
    mesh->SetVertices(shape.vertices.data(), int(shape.vertices.size()));
    if (!mesh->SetIndices(shape.indices.data(), int(shape.indices.size()), 0, kPrimitiveTriangles))
    {
        fprintf(stderr, "kyrel-mkdata: cannot build the mesh %s\n", row.name);
        return false;
    }
    writer.AddObject(row.localIdentifier, *mesh);
    return true;
}

bool AddBuiltinLightMeshes(SerializedFileWriter& writer, std::vector<Object*>& made, const BuiltinResourceRow* rows, int rowCount)
{
    LightShape icosahedron = MakeIcosahedron();
    // Each solid is scaled below by its own nearest face. The icosphere's faces lie closer to the
    // sphere through its corners, so its corners end up nearer to 1 than the icosahedron's 1.258.
    LightShape icosphere = Subdivide(icosahedron);
    EncloseUnitSphere(icosahedron);
    EncloseUnitSphere(icosphere);
    const LightShape pyramid = MakePyramid();
    for (int i = 0; i < rowCount; ++i)
    {
        const LightShape* shape = nullptr;
        if (std::strcmp(rows[i].name, "icosahedron.mesh") == 0)
            shape = &icosahedron;
        else if (std::strcmp(rows[i].name, "icosphere.mesh") == 0)
            shape = &icosphere;
        else if (std::strcmp(rows[i].name, "pyramid.mesh") == 0)
            shape = &pyramid;
        if (shape != nullptr && !AddBuiltinMesh(writer, made, rows[i], *shape))
            return false;
    }
    return true;
}

bool AddBuiltinFont(SerializedFileWriter& writer, std::vector<Object*>& made, const std::vector<Object*>& shadersMade)
{
    std::string bytes;
    if (!ReadSourceFile(kBuiltinFontFile, bytes))
    {
        fprintf(stderr, "kyrel-mkdata: cannot read %s (fonts-dejavu-core)\n", kBuiltinFontFile);
        return false;
    }
    const std::vector<char> fontData(bytes.begin(), bytes.end());
    // The engine is started and stopped here only when it was not running before, so a caller that
    // already uses it keeps it.
    const bool startEngine = !IsFontEngineAvailable();
    if (startEngine)
        InitFontEngine();
    FontFaceMetrics metrics;
    const bool measured = MeasureFontFace(fontData, kBuiltinFontSize, metrics);
    if (startEngine)
        CleanupFontEngine();
    Shader* shader = nullptr;
    for (Object* object : shadersMade)
        if (object->GetInstanceID() == BuiltinInstanceId(kBuiltinFontShaderIdentifier))
            shader = static_cast<Shader*>(object);
    if (!measured || shader == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the built-in font (%s)\n", measured ? "no Font.shader" : "the font file does not read");
        return false;
    }

    auto* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, BuiltinInstanceId(kBuiltinFontTextureIdentifier), kMemBaseObject, kCreateObjectDefault));
    auto* material = static_cast<Material*>(CreateObjectByClassId(kClassID_Material, BuiltinInstanceId(kBuiltinFontMaterialIdentifier), kMemBaseObject, kCreateObjectDefault));
    auto* font = static_cast<Font*>(CreateObjectByClassId(kClassID_Font, BuiltinInstanceId(kBuiltinFontIdentifier), kMemBaseObject, kCreateObjectDefault));
    // Whatever was created goes on the list before the null test, so when one of the three is
    // missing the others still have an owner.
    for (Object* object : {static_cast<Object*>(texture), static_cast<Object*>(material), static_cast<Object*>(font)})
        if (object != nullptr)
            made.push_back(object);
    if (texture == nullptr || material == nullptr || font == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the built-in font's objects\n");
        return false;
    }
    // The font renders its glyphs into the texture at run time; the file keeps a small blank one.
    texture->ResetFields();
    texture->SetName("Font Texture");
    if (!texture->InitTexture(16, 16, kTexFormatAlpha8, 0, 1))
        return false;
    material->ResetFields();
    material->SetName("Font Material");
    material->SetShader(shader);
    font->ResetFields();
    // A fixed name for the object; the family name read from the face goes into m_FontNames below.
    font->SetName("Arial");
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontSize = kBuiltinFontSize;
    font->m_Ascent = metrics.ascent;
    font->m_LineSpacing = metrics.lineHeight;
    font->m_FontData = fontData;
    font->m_FontNames = {metrics.familyName};
    font->m_DefaultMaterial = PPtr<Material>(material);
    font->m_Texture = PPtr<Texture>(texture);
    writer.AddObject(kBuiltinFontTextureIdentifier, *texture);
    writer.AddObject(kBuiltinFontMaterialIdentifier, *material);
    writer.AddObject(kBuiltinFontIdentifier, *font);
    return true;
}

bool AddBuiltinObjects(SerializedFileWriter& writer, std::vector<Object*>& made, const std::string& sourcesFolder, std::vector<BuiltinShaderName>& shaders)
{
    int rowCount = 0;
    const BuiltinResourceRow* rows = GetBuiltinResourceRows(&rowCount);
    // Shaders first: materials refer to them. A shader row whose source is not written yet
    // comes with its area.
    for (int i = 0; i < rowCount; ++i)
    {
        if (std::strcmp(rows[i].className, "Shader") != 0)
            continue;
        // A table row may lack its source and is then skipped without a message. The shaders named
        // by constants are required: a missing source there fails the run.
        if (!IsFileCreated(AppendPathName(sourcesFolder.c_str(), rows[i].name)))
            continue;
        if (!AddBuiltinShader(writer, made, sourcesFolder, rows[i].localIdentifier, rows[i].name, shaders))
            return false;
    }
    if (!AddBuiltinShader(writer, made, sourcesFolder, kDiffuseShaderIdentifier, kDiffuseShaderSource, shaders))
        return false;
    if (!AddBuiltinShader(writer, made, sourcesFolder, kWidgetKitShaderIdentifier, kWidgetKitShaderSource, shaders) ||
        !AddBuiltinShader(writer, made, sourcesFolder, kWidgetKitTextShaderIdentifier, kWidgetKitTextShaderSource, shaders) ||
        !AddBuiltinShader(writer, made, sourcesFolder, kUIDefaultShaderIdentifier, kUIDefaultShaderSource, shaders) ||
        !AddBuiltinShader(writer, made, sourcesFolder, kUIDefaultFontShaderIdentifier, kUIDefaultFontShaderSource, shaders) ||
        !AddBuiltinShader(writer, made, sourcesFolder, kTerrainAddPassShaderIdentifier, kTerrainAddPassShaderSource, shaders) ||
        !AddBuiltinShader(writer, made, sourcesFolder, kTerrainFirstPassShaderIdentifier, kTerrainFirstPassShaderSource, shaders))
        return false;
    for (const auto& foliage : kTerrainFoliageShaders)
        if (!AddBuiltinShader(writer, made, sourcesFolder, foliage.identifier, foliage.source, shaders))
            return false;
    // A copy, taken before anything but shaders is added. The lookups cast what they find to
    // Shader, while made itself goes on to grow with materials, the font and meshes.
    const std::vector<Object*> shadersMade = made;
    for (int i = 0; i < rowCount; ++i)
    {
        // Both the class and the extension must fit, since the shader's name is formed by putting
        // .shader in place of .mat.
        if (std::strcmp(rows[i].className, "Material") != 0 || std::strcmp(GetPathNameExtension(rows[i].name).c_str(), "mat") != 0)
            continue;
        if (!AddBuiltinMaterial(writer, made, rows[i], rows, rowCount, shadersMade))
            return false;
    }
    return AddBuiltinFont(writer, made, shadersMade) && AddBuiltinLightMeshes(writer, made, rows, rowCount) &&
           AddBuiltinPrimitiveMeshes(writer, made, rows, rowCount);
}
} // namespace

const char* DefaultBuiltinSourcesFolder()
{
    return KYREL_BUILTIN_SOURCES_FOLDER;
}

BuiltinResourcesWriter::BuiltinResourcesWriter() : m_Writer(std::make_unique<SerializedFileWriter>()) {}

BuiltinResourcesWriter::~BuiltinResourcesWriter()
{
    // Newest first, so materials and the font go before the shaders they refer to. The list owns
    // the objects, including those left by a step that failed.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        DeleteObject(*it);
}

namespace
{
// References inside the file (a material's shader, a skin's texture) are written relative to it.
template<typename Add> bool AddInBuiltinFile(Add add)
{
    // add runs with the files locked and the built-in file active. Its result is kept until the
    // file is popped and the lock released, so both are undone when it returns false too, in the
    // reverse order.
    PersistentManager& persistent = GetPersistentManager();
    persistent.LockFiles();
    persistent.PushActiveFile(persistent.InsertPathName(kBuiltinResourceFilePath, true));
    const bool ok = add();
    persistent.PopActiveFile();
    persistent.UnlockFiles();
    return ok;
}
} // namespace

bool BuiltinResourcesWriter::AddSourceObjects(const std::string& sourcesFolder, std::vector<BuiltinShaderName>& shaders)
{
    return AddInBuiltinFile([&] {
        if (!AddBuiltinObjects(*m_Writer, m_Made, sourcesFolder, shaders))
            return false;
        // AddBuiltinObjects does not hand back the font, so it is picked out by its instance ID.
        // m_Font only points at it; m_Made still owns it.
        for (Object* object : m_Made)
            if (object->GetInstanceID() == BuiltinInstanceId(kBuiltinFontIdentifier))
                m_Font = object;
        return m_Font != nullptr;
    });
}

bool BuiltinResourcesWriter::AddSkinAndWrite(const std::string& outputFolder)
{
    // The test of m_Font enforces the order of calls: without a font from AddSourceObjects nothing
    // is added or written. The file is written only after both additions succeed, once
    // AddInBuiltinFile has popped the active file.
    return m_Font != nullptr && AddInBuiltinFile([&] { return AddBuiltinSkin(*m_Writer, m_Made, *m_Font) && AddUserAuthorizationTextures(*m_Writer, m_Made); }) &&
           m_Writer->WriteToFile(AppendPathName(outputFolder.c_str(), kBuiltinResourcesFileName).c_str());
}

void AddScriptMapperNamingBuiltinShaders(SerializedFileWriter& writer, int64_t pathID, ScriptMapper& mapper, const std::vector<BuiltinShaderName>& shaders)
{
    // The map is the last field: the manager's own bytes with an empty map end in its count,
    // which is replaced by the entries. Each reference is written by hand as (file 1, local
    // identifier): the file being written cannot take external references through the
    // persistent manager.
    std::vector<uint8_t> bytes = WriteObjectBytes(mapper, kTransferFileReferences | 0x100);
    // Drops the 4-byte count of the empty map. mapper must therefore come with an empty map;
    // otherwise these bytes would belong to its last entry.
    bytes.resize(bytes.size() - 4);
    // Appends the lowest byte first: 20000, or 0x4E20, becomes 20 4E 00 00.
    auto put = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    put(uint32_t(shaders.size()));
    for (const BuiltinShaderName& shader : shaders)
    {
        // An entry is the file number, the identifier, the name's length, its characters and zeros
        // up to a multiple of 4. Counted from such a multiple, a name of 7 characters takes 12 + 7
        // = 19 bytes and one zero; a name of 8 needs none.
        put(1);
        put(uint32_t(shader.localIdentifier));
        put(uint32_t(shader.name.size()));
        bytes.insert(bytes.end(), shader.name.begin(), shader.name.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    writer.AddRawObject(pathID, kClassID_ScriptMapper, bytes.data(), bytes.size());
    // The entries call this reference file 1, so it must be the first external reference the
    // writer gets.
    writer.AddExternalReference(kBuiltinResourceFilePath);
}
