#pragma once
// The core library for compiled managed code: every class's header.
#include "talvex/corlib/Char.h"
#include "talvex/corlib/DateTime.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/Object.h"
#include "talvex/corlib/String.h"
#include "talvex/corlib/TimeSpan.h"
#include "talvex/corlib/Collections.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/Dictionary.h"
#include "talvex/corlib/Interfaces.h"
#include "talvex/corlib/List.h"
