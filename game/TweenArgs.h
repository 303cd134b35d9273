#pragma once
// The tween kit's argument table from pairs of key and boxed value, as the scripts write
// iTween.Hash("x", 0, "time", 2).
#include <initializer_list>
#include <utility>
#include "substitutes/tweenkit/iTween.h"

inline TalvexHashtable* TweenArgs(std::initializer_list<std::pair<const char*, TalvexObject*>> pairs)
{
    TalvexArrayOf<TalvexObject*>* table = TalvexArrayNewOf<TalvexObject*>(intptr_t(pairs.size() * 2));
    intptr_t at = 0;
    for (const auto& [key, value] : pairs)
    {
        TalvexArraySet<TalvexObject*>(table, at++, TalvexStringNew(key));
        TalvexArraySet<TalvexObject*>(table, at++, value);
    }
    return iTween_Hash(table);
}
