#pragma once
// What a script's Material.SetPass left for immediate drawing: the shader of the material whose
// pass was set last (its instance ID, 0 before any) and the channel assignments that set-up
// returned (null before any and when it returned none). A failed SetPass leaves both.
class ChannelAssigns;

int GetScriptPassShaderInstanceID();
const ChannelAssigns* GetScriptPassChannels();
