/*
 * Keeps a texture's sampling state and passes it to the graphics device, whether a change comes
 * from one texture or from an engine-wide setting. A setter stores its value and calls the virtual
 * ApplySettings, which sends filter, wrap and anisotropy to the device and the mip bias to the
 * linked property-sheet environments. The anisotropy limits and the master texture limit are
 * shared state that textures pick up when they are applied or uploaded again. Release removes a
 * texture's map entry, frees its ID and unlinks the environments.
 */
#include "Runtime/Graphics/Texture.h"
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Settings/PlayerSettings.h"

IMPLEMENT_CLASS(Texture)
KYREL_REGISTER_BUILT_CLASS(Texture)

namespace
{
const int kMaxAnisoLevel = 16;
const int kForcedMinAnisoLevel = 9;

int s_MasterTextureLimit = 0;
int s_AnisoFilteringMode = kAnisoEnabled;
int s_UserMinAniso = 1;
int s_UserMaxAniso = kMaxAnisoLevel;

std::map<TextureID, Texture*>& TexturesById()
{
    static std::map<TextureID, Texture*> map;
    return map;
}

TextureReloadHooks s_TextureReloadHooks;

void RunTextureReloadHooks(bool unload, bool load)
{
    if (s_TextureReloadHooks.reloadProceduralMaterialTextures != nullptr)
        s_TextureReloadHooks.reloadProceduralMaterialTextures(unload, load);
    if (s_TextureReloadHooks.markAllSpriteUVsDirty != nullptr)
        s_TextureReloadHooks.markAllSpriteUVsDirty();
}

// Every live texture but procedural ones, in ascending instance ID.
std::vector<Texture*> ReloadableTextures()
{
    std::vector<int> ids;
    FindAllObjectIdsOfClass(kClassID_Texture, &ids, true);
    std::vector<Texture*> textures;
    for (int id : ids)
    {
        Object* object = FindObjectById(id);
        if (object != nullptr && object->GetClassID() != kClassID_ProceduralTexture)
            textures.push_back(static_cast<Texture*>(object));
    }
    return textures;
}

// The device reset reloads textures through this.
void ReloadAllTexturesForDeviceReset(bool unload, bool load)
{
    Texture::ReloadAllTextures(unload, load, false);
}
// The comma expression installs the hook as a side effect of static initialisation; the bool only
// gives that assignment a place to run.
const bool s_DeviceReloadHookInstalled = (GetDeviceResourceHooks().reloadAllTextures = &ReloadAllTexturesForDeviceReset, true);
} // namespace

// ---- GLTextureSettings ----------------------------------------------------------------------

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, int(kTexFilterNearest), int(kTexFilterTrilinear));
    m_WrapMode = std::clamp(m_WrapMode, int(kTexWrapRepeat), int(kTexWrapClamp));
}

int GLTextureSettings::GetEffectiveAnisotropy() const
{
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        return 1;
    // The minimum is applied first, so the maximum wins where they conflict. Level 4 becomes 9
    // under the forced limits 9 to 16 and 1 under the disabled limits 1 to 1; level 0 has already
    // left with 1, even in forced mode.
    return std::min(std::max(m_Aniso, s_UserMinAniso), s_UserMaxAniso);
}

void GLTextureSettings::Apply(TextureID texture, int dimension, bool hasMipMap, int sRGB) const
{
    if (!IsGfxDevice())
        return;
    GetRealGfxDevice().SetTextureParams(texture, dimension, m_FilterMode, m_WrapMode, GetEffectiveAnisotropy(), hasMipMap, sRGB != 0);
}

// ---- Texture ----------------------------------------------------------------------------------

Texture::Texture(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    if (IsGfxDevice())
        m_TexID = GetRealGfxDevice().CreateTextureID();
}

Texture::~Texture()
{
    // A derived destructor may have released already; the zeroed ID and the emptied list make this
    // second run do nothing.
    Texture::ReleaseMainThreadResources();
    m_TexEnvReferences.clear_dealloc();
}

bool Texture::ReleaseMainThreadResources()
{
    if (m_TexID.m_ID != 0)
    {
        TextureByIdMap::Unregister(m_TexID);
        if (IsGfxDevice())
            GetRealGfxDevice().FreeTextureID(m_TexID);
        m_TexID = TextureID();
    }
    ClearPropertyReferences();
    return true;
}

void Texture::ResetFields()
{
    Super::ResetFields();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::ApplySettings()
{
    // Only a linear project (1) passes the texture's colour space on; gamma (0) and missing player
    // settings (-1) both send 0.
    const int sRGB = GetProjectColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), sRGB);
    // The mip bias is not among the parameters Apply gives the device, so it travels to the
    // environments separately.
    NotifyMipBiasChanged(m_TextureSettings.m_MipBias);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetLightmapFormat(int format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void Texture::AddPropertyReference(TexturePropertyUser* user)
{
    // The user must not be in a list yet: its link is overwritten here without looking at an
    // earlier texture. The slot is the size before the push, which is the index the new entry
    // gets.
    user->m_BoundTexture = this;
    user->m_BoundTextureSlot = int(m_TexEnvReferences.size());
    if (m_TexEnvReferences.size() == m_TexEnvReferences.capacity())
        m_TexEnvReferences.reserve(std::max<size_t>(1, m_TexEnvReferences.capacity() * 2));
    m_TexEnvReferences.push_back(user);
}

void Texture::RemovePropertyReference(TexturePropertyUser* user, int index)
{
    const int count = int(m_TexEnvReferences.size());
    // A stale slot or a user that sits elsewhere changes nothing.
    if (index < 0 || index >= count || m_TexEnvReferences[index] != user)
        return;
    // The last entry fills the gap, so removal takes constant time but changes the order: removing
    // A from A, B, C leaves C, B with C's slot set to 0. If the user is itself the last entry, its
    // slot is written here and reset below, so the reset has to come after.
    TexturePropertyUser* last = m_TexEnvReferences[count - 1];
    m_TexEnvReferences[index] = last;
    last->m_BoundTextureSlot = index;
    m_TexEnvReferences.pop_back();
    user->m_BoundTexture = nullptr;
    user->m_BoundTextureSlot = 0;
}

void Texture::ClearPropertyReferences()
{
    for (TexturePropertyUser* user : m_TexEnvReferences)
    {
        user->m_BoundTexture = nullptr;
        user->m_BoundTextureSlot = 0;
    }
    m_TexEnvReferences.clear_dealloc();
}

void Texture::NotifyMipBiasChanged(float bias)
{
    for (TexturePropertyUser* user : m_TexEnvReferences)
        user->SetMipBias(bias);
}

void Texture::NotifyUVScaleChanged()
{
    for (TexturePropertyUser* user : m_TexEnvReferences)
        user->SetUVScale(m_UVScaleX, m_UVScaleY);
}

void Texture::CorrectVerticalTexelSize(bool flipped)
{
    // Without a device the sign is still set. The magnitude is kept: 1/256 becomes -1/256 when not
    // flipped and stays positive when flipped, so repeated calls give the same result.
    if (IsGfxDevice() && GetRealGfxDevice().UsesOpenGLTextureCoords())
        return;
    if (m_TexelSizeY == 0.0f)
        return;
    const float magnitude = m_TexelSizeY < 0.0f ? -m_TexelSizeY : m_TexelSizeY;
    m_TexelSizeY = flipped ? magnitude : -magnitude;
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    for (Texture* texture : ReloadableTextures())
    {
        // The environment links are kept here, unlike in ReloadAllTextures, so sheets go on
        // pointing at the same texture.
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    RunTextureReloadHooks(true, true);
}

void Texture::ReloadAllTextures(bool unload, bool load, bool forceUnloadAll)
{
    for (Texture* texture : ReloadableTextures())
    {
        if (unload)
        {
            texture->UnloadFromGfxDevice(forceUnloadAll);
            // The links go even if the texture declined to unload, so an environment has to bind
            // again to hear of later changes.
            texture->ClearPropertyReferences();
        }
        if (load)
            texture->UploadToGfxDevice();
    }
    RunTextureReloadHooks(unload, load);
}

// ---- Engine-wide settings -----------------------------------------------------------------

void SetAnisotropicFilteringMode(int mode, bool force)
{
    // With force, the limits and the textures are refreshed even for the current mode, which also
    // replaces limits set directly through SetAnisoLimits.
    if (mode == s_AnisoFilteringMode && !force)
        return;
    s_AnisoFilteringMode = mode;
    if (mode == kAnisoForceEnabled)
        SetAnisoLimits(kForcedMinAnisoLevel, kMaxAnisoLevel);
    else if (mode == kAnisoDisabled)
        SetAnisoLimits(1, 1);
    else
        SetAnisoLimits(1, kMaxAnisoLevel);

    std::vector<Object*> textures;
    FindAllObjectsOfClass(kClassID_Texture, &textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

int GetAnisotropicFilteringMode()
{
    return s_AnisoFilteringMode;
}

void SetAnisoLimits(int minimum, int maximum)
{
    s_UserMinAniso = minimum;
    s_UserMaxAniso = maximum;
    if (minimum <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maximum > kMaxAnisoLevel)
        ErrorString("gUserMaxAniso > 16");
}

void GetAnisoLimits(int& outMinimum, int& outMaximum)
{
    outMinimum = s_UserMinAniso;
    outMaximum = s_UserMaxAniso;
}

// ---- Lookups ------------------------------------------------------------------------------

void TextureByIdMap::Register(TextureID id, Texture* texture)
{
    // emplace leaves an existing entry alone, so registering again on each upload costs a lookup
    // and changes nothing.
    TexturesById().emplace(id, texture);
}

void TextureByIdMap::Unregister(TextureID id)
{
    TexturesById().erase(id);
}

Texture* TextureByIdMap::Find(TextureID id)
{
    std::map<TextureID, Texture*>& map = TexturesById();
    auto it = map.find(id);
    return it != map.end() ? it->second : nullptr;
}

int GetProjectColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetValidatedColorSpace() : -1;
}

TextureReloadHooks& GetTextureReloadHooks()
{
    return s_TextureReloadHooks;
}
