#include "tests/support/BundledData.h"

const char* BundledDataFolder()
{
    return KYREL_BUNDLED_DATA_FOLDER;
}

const char* BundledApplicationFolder()
{
    return KYREL_BUNDLED_APPLICATION_FOLDER;
}
