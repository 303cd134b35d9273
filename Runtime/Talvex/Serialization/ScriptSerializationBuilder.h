#pragma once
// Internal to the script field serializer: the builder's input and the one builder instance per
// transfer backend (ScriptSerializationBackend.h holds the generic routine set).
#include "Runtime/Talvex/Serialization/ScriptSerialization.h"

struct ScriptBuilderInput
{
    ScriptingClassPtr klass;
    const CommonScriptingClasses* common;
    int32_t depth;
    TransferBackendKey key;
};

void BuildScriptFieldCommandsRead(const ScriptBuilderInput& input, ScriptSerializationCommandList& list, bool nested);
void BuildScriptFieldCommandsWrite(const ScriptBuilderInput& input, ScriptSerializationCommandList& list, bool nested);
void BuildScriptFieldCommandsTypeTree(const ScriptBuilderInput& input, ScriptSerializationCommandList& list, bool nested);
void BuildScriptFieldCommandsRemap(const ScriptBuilderInput& input, ScriptSerializationCommandList& list, bool nested);
// The builder of the key's backend.
void BuildScriptFieldCommandsForKey(const ScriptBuilderInput& input, ScriptSerializationCommandList& list);
