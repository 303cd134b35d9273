#pragma once
// A program-source asset registered beside the shader system. It is serialized exactly like
// a text asset; its two extra texts are never written or read and start empty.
#include "Runtime/BaseClasses/TextAsset.h"

class CGProgram : public TextAsset
{
    REGISTER_CLASS(CGProgram, TextAsset, kClassID_CGProgram);
public:
    CGProgram(MemLabel label, ObjectCreationMode mode);

    // The second extra text.
    const EngineString& GetScriptClassName() const override { return m_ExtraText2; }
    const EngineString& GetExtraText() const { return m_ExtraText2; }

private:
    EngineString m_ExtraText1;
    EngineString m_ExtraText2;
};
