// The script field serializer's routine set for the BinaryWriteTransfer backend.
#include "Runtime/Talvex/Serialization/ScriptSerializationBackend.h"

KYREL_INSTANTIATE_SCRIPT_SERIALIZATION(BinaryWriteTransfer, BuildScriptFieldCommandsWrite)
