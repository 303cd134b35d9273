#pragma once
// A test class that only takes its place in the class hierarchy: registered under an
// identifier and made like every object, with nothing of its own. A class with members or
// overrides is written out.
#include "Runtime/BaseClasses/Object.h"

#define TEST_STAND_IN_CLASS(Name, Base, Id)                                          \
    class Name : public Base                                                         \
    {                                                                                \
        REGISTER_CLASS(Name, Base, Id);                                              \
    public:                                                                          \
        Name(MemLabel label, ObjectCreationMode mode) : Base(label, mode) {}         \
    };
#define TEST_STAND_IN_ABSTRACT_CLASS(Name, Base, Id)                                 \
    class Name : public Base                                                         \
    {                                                                                \
        REGISTER_ABSTRACT_CLASS(Name, Base, Id);                                     \
    public:                                                                          \
        Name(MemLabel label, ObjectCreationMode mode) : Base(label, mode) {}         \
    };
