#pragma once
// The device's system version and interface idiom. The version is "8.2" unless set, so code
// that branches on the version takes its newest branch.

// The system's name ("iOS" unless set).
void SetSystemName(const char* name);
const char* GetSystemName();
void SetSystemVersion(const char* version);
const char* GetSystemVersion();
// Compares the system version with the given one numerically, component by component ("8.10"
// is above "8.2"; missing components count as 0): -1 when the system is older, 0 when equal,
// 1 when newer.
int CompareSystemVersion(const char* version);
// Compares two version texts the same way.
int CompareVersionTexts(const char* a, const char* b);

enum UserInterfaceIdiom
{
    kUserInterfaceIdiomPhone = 0,
    kUserInterfaceIdiomPad = 1,
};
void SetUserInterfaceIdiom(int idiom);
int GetUserInterfaceIdiom();
