#pragma once
// The core library's tests: the runtime started once, and helpers to make and read strings
// and to catch what managed code raised.
#include <gtest/gtest.h>
#include <vector>
#include <string>
#include "talvex/Talvex.h"
#include "talvex/corlib/Corlib.h"

class CorlibTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TalvexInitialize("TALVEX Root Domain"); }

    static TalvexString* S(const char* utf8) { return TalvexStringNew(utf8); }
    static std::string U(const TalvexString* string) { return TalvexStringToUtf8(string); }
};

// Runs `body`, which must raise; gives "Class: message" of what it raised.
template<typename Body>
std::string RaisedBy(Body body)
{
    try
    {
        body();
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        TalvexException* exception = wrapper.GetException();
        std::string message = TalvexExceptionGetMessage(exception);
        return TalvexClassGetFullName(exception->klass) + (message.empty() ? "" : ": " + message);
    }
    return "nothing raised";
}

// The class name alone of what `body` raised.
template<typename Body>
std::string RaisedClass(Body body)
{
    std::string text = RaisedBy(body);
    size_t colon = text.find(':');
    return colon == std::string::npos ? text : text.substr(0, colon);
}
