// The core library's exception classes and its raise helpers.
#include "talvex/corlib/Exceptions.h"

#include <string>
#include "talvex/TalvexInternal.h"

namespace CorlibExceptions
{
    const char* const kCorlib = "mscorlib";
    const uint32_t kFlags = kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable;

    // Appends the name on a second line: "Value cannot be null." with "s" becomes "Value cannot be
    // null.\nParameter name: s". A null or empty param leaves the message unchanged.
    std::string WithParam(const char* message, const char* param)
    {
        std::string text = message;
        if (param != nullptr && param[0] != '\0')
        {
            text += "\nParameter name: ";
            text += param;
        }
        return text;
    }

    // The constructors every exception class registers: (), (string), (string, Exception).
    void Ctor0(TalvexException*) {}
    // TalvexException_Ctor is overloaded, so Ctor1 and Ctor2 give each form a distinct name to
    // register.
    void Ctor1(TalvexException* self, TalvexString* message) { TalvexException_Ctor(self, message); }
    void Ctor2(TalvexException* self, TalvexString* message, TalvexException* inner) { TalvexException_Ctor(self, message, inner); }
}

// Sets only the message and leaves innerException as it was.
void TalvexException_Ctor(TalvexException* self, TalvexString* message)
{
    TalvexSelf(self)->message = message;
}

void TalvexException_Ctor(TalvexException* self, TalvexString* message, TalvexException* innerException)
{
    TalvexSelf(self)->message = message;
    // The line above has already raised for a null self, so the pointer can be used directly.
    self->innerException = innerException;
}

TalvexException* TalvexException_GetInnerException(TalvexException* self)
{
    return TalvexSelf(self)->innerException;
}

// The helpers are written with their namespace because the macro is expanded outside
// CorlibExceptions.
#define TALVEX_CORLIB_EXCEPTION(Type, Base, namespaze, name) \
    TALVEX_CLASS(Type, Base, CorlibExceptions::kCorlib, namespaze, name, CorlibExceptions::kFlags) \
    { \
        TALVEX_CONSTRUCTOR(CorlibExceptions::Ctor0); \
        TALVEX_CONSTRUCTOR(CorlibExceptions::Ctor1); \
        TALVEX_CONSTRUCTOR(CorlibExceptions::Ctor2); \
    }
// The base decides which handlers catch the type: a handler for InvalidOperationException also
// gets this one. Keep each base equal to the one in its TALVEX_EXCEPTION_STRUCT declaration.
TALVEX_CORLIB_EXCEPTION(TalvexObjectDisposedException, TalvexInvalidOperationException, "System", "ObjectDisposedException")
TALVEX_CORLIB_EXCEPTION(TalvexKeyNotFoundException, TalvexSystemException, "System.Collections.Generic", "KeyNotFoundException")
TALVEX_CORLIB_EXCEPTION(TalvexFormatException, TalvexSystemException, "System", "FormatException")
TALVEX_CORLIB_EXCEPTION(TalvexNotImplementedException, TalvexSystemException, "System", "NotImplementedException")
TALVEX_CORLIB_EXCEPTION(TalvexDivideByZeroException, TalvexArithmeticException, "System", "DivideByZeroException")
TALVEX_CORLIB_EXCEPTION(TalvexApplicationException, TalvexException, "System", "ApplicationException")

// Members the core library adds to System.Exception.
TALVEX_CLASS_EXTENSION(TalvexException, CorlibMembers)
{
    // Only the two constructors that take a message are added here, not Ctor0.
    TALVEX_CONSTRUCTOR(CorlibExceptions::Ctor1);
    TALVEX_CONSTRUCTOR(CorlibExceptions::Ctor2);
    TALVEX_VIRTUAL_METHOD("get_InnerException", TalvexException_GetInnerException, kTalvexMethodPublic);
}

void TalvexRaiseClass(TalvexClass* klass, const char* message)
{
    TalvexRaiseNew(klass, message);
}

void TalvexRaiseArgumentNull(const char* param)
{
    // The temporary string lives until the end of this full expression, so the pointer from
    // c_str() stays valid during the call.
    TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), CorlibExceptions::WithParam("Value cannot be null.", param).c_str());
}

void TalvexRaiseArgument(const char* message, const char* param)
{
    TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), CorlibExceptions::WithParam(message, param).c_str());
}

// The parameter name comes first here, the reverse of TalvexRaiseArgument. Both are const char*,
// so swapped arguments still compile.
void TalvexRaiseArgumentOutOfRange(const char* param, const char* message)
{
    // A null message selects the general text; the parameter name is appended in either case.
    const char* text = message != nullptr ? message : "Specified argument was out of the range of valid values.";
    TalvexRaiseNew(TalvexClassOf<TalvexArgumentOutOfRangeException>(), CorlibExceptions::WithParam(text, param).c_str());
}

void TalvexRaiseInvalidOperation(const char* message)
{
    TalvexRaiseNew(TalvexClassOf<TalvexInvalidOperationException>(), message);
}

void TalvexRaiseFormat(const char* message)
{
    TalvexRaiseNew(TalvexClassOf<TalvexFormatException>(), message);
}

void TalvexRaiseOverflow(const char* message)
{
    TalvexRaiseNew(TalvexClassOf<TalvexOverflowException>(), message);
}

void TalvexRaiseKeyNotFound()
{
    TalvexRaiseNew(TalvexClassOf<TalvexKeyNotFoundException>(), "The given key was not present in the dictionary.");
}

// Keeps the fixed parsing message in one place and raises through TalvexRaiseFormat, so the class
// is FormatException.
void TalvexRaiseBadFormat()
{
    TalvexRaiseFormat("Input string was not in a correct format.");
}

// Raises InvalidOperationException, the type a caller has to catch for this case.
void TalvexRaiseCollectionModified()
{
    TalvexRaiseInvalidOperation("Collection was modified; enumeration operation may not execute.");
}
