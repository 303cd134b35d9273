#pragma once
// The whole Metal stand-in (objects, resources, commands).
#include "substitutes/metal/MetalCommands.h"
#include "substitutes/metal/MetalObject.h"
#include "substitutes/metal/MetalResources.h"
