/*
 * Builds a code-to-name map from fixed ranges and a static table, then inverts it to get the
 * name-to-code map, so the two agree. BuildKeyNameTables has to run before the lookups are of use.
 * Until then, and again after CleanupKeyNameTables, they find null maps and answer 0 or an empty
 * string.
 */
#include "Runtime/Input/KeyNames.h"
#include <cstdio>
#include <map>

namespace
{
std::map<int, std::string>* s_KeyCodeToName = nullptr;
std::map<std::string, int>* s_KeyNameToCode = nullptr;
bool s_KeyTablesBuilt = false;

struct StaticKeyName
{
    int code;
    const char* name;
};

const StaticKeyName kStaticKeyNames[] = {
    {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"}, {32, "space"},
    {127, "delete"}, {266, "[.]"}, {267, "[/]"}, {268, "[*]"}, {269, "[-]"}, {270, "[+]"}, {271, "enter"},
    {272, "equals"}, {273, "up"}, {274, "down"}, {275, "right"}, {276, "left"}, {277, "insert"}, {278, "home"},
    {279, "end"}, {280, "page up"}, {281, "page down"}, {300, "numlock"}, {301, "caps lock"}, {302, "scroll lock"},
    {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"}, {306, "left ctrl"}, {307, "right alt"},
    {308, "left alt"}, {309, "right cmd"}, {310, "left cmd"}, {311, "left super"}, {312, "right super"},
    {313, "alt gr"}, {314, "compose"}, {315, "help"}, {316, "print screen"}, {317, "sys req"}, {318, "break"},
    {319, "menu"}, {320, "power"}, {321, "euro"}, {322, "undo"},
};

// A format with one conversion ignores b, which C allows. The longest text, "joystick 11 button
// 19", has 21 characters; snprintf would cut anything over 47.
std::string Format(const char* format, int a, int b = 0)
{
    char text[48];
    snprintf(text, sizeof(text), format, a, b);
    return text;
}
} // namespace

void BuildKeyNameTables()
{
    if (s_KeyTablesBuilt)
        return;
    s_KeyTablesBuilt = true;
    if (s_KeyCodeToName == nullptr)
        s_KeyCodeToName = new std::map<int, std::string>();
    if (s_KeyNameToCode == nullptr)
        s_KeyNameToCode = new std::map<std::string, int>();
    std::map<int, std::string>& names = *s_KeyCodeToName;

    // One-character names: printable ASCII without the percent sign, the capitals and 123 to 126.
    for (int code = 33; code <= 122; ++code)
        if (code != 37 && (code < 65 || code > 90))
            names[code] = std::string(1, char(code));
    for (const StaticKeyName& entry : kStaticKeyNames)
        names[entry.code] = entry.name;
    for (int code = 160; code <= 255; ++code)
        names[code] = Format("world %d", code - 160);
    for (int digit = 0; digit <= 9; ++digit)
        names[256 + digit] = Format("[%d]", digit);
    for (int f = 1; f <= 15; ++f)
        names[281 + f] = Format("f%d", f);
    for (int button = 0; button <= 6; ++button)
        names[kFirstMouseButtonKey + button] = Format("mouse %d", button);
    // Row 0 has no joystick number in its names because it stands for every controller. Joystick 2
    // button 5 gets code 330 + 40 + 5 = 375, and joystick 11 button 19 gets 569, the last code
    // below kKeyCodeCount.
    for (int joystick = 0; joystick < 12; ++joystick)
        for (int button = 0; button < 20; ++button)
            names[kFirstJoystickButtonKey + 20 * joystick + button] =
                joystick == 0 ? Format("joystick button %d", button) : Format("joystick %d button %d", joystick, button);

    // Inverted last, once names is complete. Codes are walked in ascending order, so if two codes
    // shared a name the higher one would win.
    s_KeyNameToCode->clear();
    for (const auto& entry : names)
        (*s_KeyNameToCode)[entry.second] = entry.first;
}

void CleanupKeyNameTables()
{
    delete s_KeyCodeToName;
    delete s_KeyNameToCode;
    s_KeyCodeToName = nullptr;
    s_KeyNameToCode = nullptr;
    // Without this the next BuildKeyNameTables would return at once and leave both maps null.
    s_KeyTablesBuilt = false;
}

int StringToKey(const std::string& name)
{
    if (s_KeyNameToCode == nullptr)
        return 0;
    const auto it = s_KeyNameToCode->find(name);
    return it != s_KeyNameToCode->end() ? it->second : 0;
}

std::string KeyToString(int code)
{
    if (s_KeyCodeToName == nullptr)
        return std::string();
    const auto it = s_KeyCodeToName->find(code);
    return it != s_KeyCodeToName->end() ? it->second : std::string();
}

int GetNamedKeyCount()
{
    return s_KeyCodeToName != nullptr ? int(s_KeyCodeToName->size()) : 0;
}
