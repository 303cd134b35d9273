#pragma once
// An asset holding a text or a block of bytes (NUL included) read from a serialized file;
// also the base of the assets that keep source text (scripts, shaders, programs).
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Memory/STLAllocator.h"

class TextAsset : public NamedObject
{
    REGISTER_CLASS(TextAsset, NamedObject, kClassID_TextAsset);
    DECLARE_OBJECT_SERIALIZE();
public:
    TextAsset(MemLabel label, ObjectCreationMode mode);

    // Replaces the content; the second word is not used. Answers true.
    virtual bool SetScriptText(const EngineString& text, int unused);
    void SetText(const EngineString& text) { SetScriptText(text, 0); }
    // Empty for a plain text asset.
    virtual const EngineString& GetScriptClassName() const;

    const EngineString& GetScript() const { return m_Script; }
    const EngineString& GetPathName() const { return m_PathName; }
    void SetPathName(const EngineString& path) { m_PathName = path; }

protected:
    EngineString m_PathName;
    EngineString m_Script;
};
