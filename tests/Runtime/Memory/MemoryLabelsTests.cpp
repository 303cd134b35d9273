/*
 * Checks that GetMemLabelName gives known labels their own names and answers Custom for the values
 * 87 and -1, which have none.
 */
#include <gtest/gtest.h>
#include "Runtime/Memory/MemoryLabels.h"

TEST(MemoryLabels, NamesAndCustom)
{
    EXPECT_STREQ("Default", GetMemLabelName(kMemDefault));
    EXPECT_STREQ("TempOverflow", GetMemLabelName(kMemTempOverflow));
    EXPECT_STREQ("TempAlloc", GetMemLabelName(kMemTempAlloc));
    EXPECT_STREQ("Reserved86", GetMemLabelName(kMemReserved86));
    EXPECT_STREQ("Custom", GetMemLabelName(MemLabel(87)));
    EXPECT_STREQ("Custom", GetMemLabelName(MemLabel(-1)));
}
