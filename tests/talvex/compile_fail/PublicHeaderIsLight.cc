// Must compile: the header script code includes pulls in no maps or atomics (the runtime's
// records and their containers stay behind it).
#include "talvex/Talvex.h"

#if defined(_GLIBCXX_MAP) || defined(_GLIBCXX_ATOMIC) || defined(_GLIBCXX_UNORDERED_MAP) || defined(_GLIBCXX_VECTOR)
#error "talvex/Talvex.h pulls in a heavy standard header"
#endif
#ifdef TALVEX_COMPILE_CONTROL
#include <map>
#endif
