#pragma once
// Captures everything the log and PrintToConsole write, for checking exact message texts.
// While a capture is alive nothing reaches standard output; prints from every thread are kept.
#include <cstdarg>
#include <string>
#include <vector>

class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // All text printed since construction (or the last Clear), in order.
    const std::string& Text() const { return m_Text; }
    // Each printed chunk (one per console print call).
    const std::vector<std::string>& Chunks() const { return m_Chunks; }
    // The levels the chunks were printed at.
    const std::vector<int>& Levels() const { return m_Levels; }
    bool Contains(const std::string& s) const { return m_Text.find(s) != std::string::npos; }
    void Clear();

private:
    static int Callback(int level, const char* format, va_list args);
    ConsoleCapture* m_Previous;
    std::string m_Text;
    std::vector<std::string> m_Chunks;
    std::vector<int> m_Levels;
};
