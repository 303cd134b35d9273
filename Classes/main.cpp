// TEMPORARY: the player entry until the foundation's player lands.
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Log/LogAssert.h"
int main()
{
    RuntimeInitialize();
    PrintToConsole("kyrel-player\n");
    RuntimeCleanup();
    return 0;
}
