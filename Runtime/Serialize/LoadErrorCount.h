#pragma once
// Reports of damaged data made while objects are read (a read past an object's bytes, an
// object whose bytes do not match its class's field list, a file whose metadata cannot be
// read), counted for the whole process from any thread, so that the player can end with a
// failing status after running on what it could read.
int GetLoadErrorCount();
// Called by the loader where it reports such damage.
void CountLoadError();
void ResetLoadErrorCount();
