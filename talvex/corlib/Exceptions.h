#pragma once
// The standard exception classes the core library adds to those the runtime has itself
// (TalvexObject.h), and the raise helpers the library code uses. Argument exceptions keep
// the parameter name in their message, "<message>\nParameter name: <name>".
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexRuntime.h"

TALVEX_EXCEPTION_STRUCT(TalvexObjectDisposedException, TalvexInvalidOperationException);
TALVEX_EXCEPTION_STRUCT(TalvexKeyNotFoundException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexFormatException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexNotImplementedException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexDivideByZeroException, TalvexArithmeticException);
TALVEX_EXCEPTION_STRUCT(TalvexApplicationException, TalvexException);

// Constructors of System.Exception, shared by every exception class.
void TalvexException_Ctor(TalvexException* self, TalvexString* message);
void TalvexException_Ctor(TalvexException* self, TalvexString* message, TalvexException* innerException);
TalvexException* TalvexException_GetInnerException(TalvexException* self);

// Raises a new exception of the class with a message (null: none); compiled code with a
// registered struct uses TalvexRaise<E>(message).
[[noreturn]] void TalvexRaiseClass(TalvexClass* klass, const char* message);

// "Value cannot be null.\nParameter name: <param>"
[[noreturn]] void TalvexRaiseArgumentNull(const char* param);
// "<message>\nParameter name: <param>" (param may be null)
[[noreturn]] void TalvexRaiseArgument(const char* message, const char* param);
[[noreturn]] void TalvexRaiseArgumentOutOfRange(const char* param, const char* message);
[[noreturn]] void TalvexRaiseInvalidOperation(const char* message);
[[noreturn]] void TalvexRaiseFormat(const char* message);
[[noreturn]] void TalvexRaiseOverflow(const char* message);
[[noreturn]] void TalvexRaiseKeyNotFound();
// "Input string was not in a correct format."
[[noreturn]] void TalvexRaiseBadFormat();
// Collections changed while an enumerator walked them.
[[noreturn]] void TalvexRaiseCollectionModified();

// The self check of an instance method called on null.
template<typename T>
inline T* TalvexSelf(T* self)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    return self;
}
