// The script field serializer's routine set for the BinaryReadTransfer backend.
#include "Runtime/Talvex/Serialization/ScriptSerializationBackend.h"

KYREL_INSTANTIATE_SCRIPT_SERIALIZATION(BinaryReadTransfer, BuildScriptFieldCommandsRead)
