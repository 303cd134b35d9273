/*
 * Returns folder paths that preprocessor macros fix at compile time, so another location takes a
 * rebuild.
 */
#include "tests/support/BundledData.h"

const char* BundledDataFolder()
{
    return KYREL_BUNDLED_DATA_FOLDER;
}

const char* BundledApplicationFolder()
{
    return KYREL_BUNDLED_APPLICATION_FOLDER;
}

const char* SourceRootFolder()
{
    return KYREL_SOURCE_ROOT;
}

const char* BuildFolder()
{
    return KYREL_BUILD_FOLDER;
}
