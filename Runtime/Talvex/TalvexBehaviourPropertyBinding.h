#pragma once
// The animation binding of script components (type 24, class 114): clips switch a script's
// enabled state through "m_Enabled". Registered by the script component class's set-up.
void RegisterTalvexBehaviourPropertyBinding();
void UnregisterTalvexBehaviourPropertyBinding();
