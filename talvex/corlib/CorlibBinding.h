#pragma once
// Members the core library adds to classes the runtime registers itself; each runtime
// registration block calls its hook.
class TalvexClassBuilder;

void TalvexCorlibBindObject(TalvexClassBuilder& b);
void TalvexCorlibBindString(TalvexClassBuilder& b);
void TalvexCorlibBindException(TalvexClassBuilder& b);
