#pragma once
// The UI library's string table: every message and label text the library shows, by key, in
// one place. Texts with arguments are format strings ({0}, {1}) for String.Format.
#include "talvex/Talvex.h"

namespace KyrelEngine::UI
{
// The text of a key; the key itself when the table lacks it, so a missing entry shows up.
const char* UIStringText(const char* key);
TalvexString* UIString(const char* key);
// The table's text formatted with the arguments (their text forms).
TalvexString* UIStringFormat(const char* key, TalvexObject* arg0);
TalvexString* UIStringFormat(const char* key, TalvexObject* arg0, TalvexObject* arg1);
// Whether the table has the key (for the tests that check every key the library uses).
bool UIStringHasKey(const char* key);
} // namespace KyrelEngine::UI
