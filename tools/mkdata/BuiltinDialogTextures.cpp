/*
 * Paints the dialog's textures pixel by pixel in memory and adds them to the serialized file. For
 * the icon, and then for each row of the background table, AddUserAuthorizationTextures has
 * MakeDialogTexture create an empty texture, a fill function write its pixels, and the writer take
 * it under the same identifier that gave it its instance ID. A created texture also goes into the
 * caller's list, even when a later step fails, so that the list's owner can delete it.
 */
#include "tools/mkdata/BuiltinDialogTextures.h"
#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "tools/lib/SerializedFileWriter.h"

namespace
{
const int kDialogBackgroundSize = 16;
const int kDialogIconSize = 32;

struct DialogBackground
{
    int identifier;
    const char* name;
    ColorRGBAf fill;
    ColorRGBAf edge;
};

const DialogBackground kDialogBackgrounds[] = {
    {11031, "box", {0.2f, 0.22f, 0.26f, 0.9f}, {0.45f, 0.48f, 0.55f, 1.0f}},
    {11032, "button", {0.25f, 0.3f, 0.4f, 1.0f}, {0.55f, 0.62f, 0.75f, 1.0f}},
    {11033, "button hover", {0.32f, 0.38f, 0.5f, 1.0f}, {0.65f, 0.72f, 0.85f, 1.0f}},
    {11034, "button active", {0.4f, 0.47f, 0.6f, 1.0f}, {0.8f, 0.85f, 0.95f, 1.0f}},
    {11035, "window", {0.1f, 0.12f, 0.2f, 0.96f}, {0.5f, 0.55f, 0.7f, 1.0f}},
};
const int kWarningIconIdentifier = 11030;

Texture2D* MakeDialogTexture(int identifier, const char* name, int size, std::vector<Object*>& made)
{
    const int instanceID = GetPersistentManager().GetInstanceIdForPath(kBuiltinResourceFilePath, identifier);
    auto* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, instanceID, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->ResetFields();
    // Listed before InitTexture can fail, so that a half-made texture still reaches the owner of
    // the list.
    made.push_back(texture);
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1))
        return nullptr;
    texture->SetName(name);
    return texture;
}

void FillDialogBackground(Texture2D& texture, const DialogBackground& look)
{
    const int size = kDialogBackgroundSize;
    std::vector<ColorRGBAf> pixels(size_t(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The corner test comes first in the choice below because a corner also counts as an
            // edge. At 16 x 16 this gives 4 transparent corners, 56 edge pixels and 196 fill
            // pixels.
            const bool corner = (x == 0 || x == size - 1) && (y == 0 || y == size - 1);
            const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            pixels[size_t(y * size + x)] = corner ? ColorRGBAf(0, 0, 0, 0) : edge ? look.edge : look.fill;
        }
    texture.SetPixels(0, 0, size, size, int(pixels.size()), pixels.data(), 0);
}

// A yellow triangle, point up, with a dark exclamation mark; transparent around it. Rows go
// bottom to top in the texture.
void FillWarningIcon(Texture2D& texture)
{
    const int size = kDialogIconSize;
    const ColorRGBAf yellow(0.98f, 0.8f, 0.15f, 1.0f);
    const ColorRGBAf mark(0.15f, 0.12f, 0.05f, 1.0f);
    std::vector<ColorRGBAf> pixels(size_t(size * size), ColorRGBAf(0, 0, 0, 0));
    const float centre = (size - 1) / 2.0f;
    for (int y = 1; y < size - 1; ++y)
    {
        // The triangle widens by half a pixel on each side per row down: at y = 29 fromTop is 2
        // and halfWidth 0.5, which covers x = 15 and 16 about the centre 15.5; at y = 1 halfWidth
        // is 14.5, which covers x = 1 to 30.
        const int fromTop = size - 1 - y;
        const float halfWidth = (fromTop - 1) * 0.5f;
        for (int x = 0; x < size; ++x)
        {
            if (std::fabs(x - centre) > halfWidth)
                continue;
            // Four pixels wide, x = 14 to 17: a bar of 13 rows and, after a gap of two rows, a dot
            // of 3.
            const bool inMark = std::fabs(x - centre) <= 1.5f && ((fromTop >= 10 && fromTop <= 22) || (fromTop >= 25 && fromTop <= 27));
            pixels[size_t(y * size + x)] = inMark ? mark : yellow;
        }
    }
    texture.SetPixels(0, 0, size, size, int(pixels.size()), pixels.data(), 0);
}

// Returns false in every case, so that a caller can report and fail in one statement.
bool DialogTextureFailed(const char* what)
{
    fprintf(stderr, "kyrel-mkdata: cannot make the user authorization texture %s\n", what);
    return false;
}
} // namespace

bool AddUserAuthorizationTextures(SerializedFileWriter& writer, std::vector<Object*>& made)
{
    Texture2D* icon = MakeDialogTexture(kWarningIconIdentifier, "warning", kDialogIconSize, made);
    if (icon == nullptr)
        return DialogTextureFailed("warning");
    FillWarningIcon(*icon);
    writer.AddObject(kWarningIconIdentifier, *icon);
    for (const DialogBackground& look : kDialogBackgrounds)
    {
        Texture2D* texture = MakeDialogTexture(look.identifier, look.name, kDialogBackgroundSize, made);
        if (texture == nullptr)
            return DialogTextureFailed(look.name);
        FillDialogBackground(*texture, look);
        writer.AddObject(look.identifier, *texture);
    }
    return true;
}
