/*
 * Routes console prints into the newest living capture: s_Active and m_Previous form a stack that
 * the constructor pushes and the destructor pops, so captures must end in reverse order of
 * creation.
 */
#include "tests/support/ConsoleCapture.h"
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include "Runtime/Log/LogAssert.h"

// Process-wide, so reports made on worker threads are captured too.
static ConsoleCapture* s_Active = nullptr;
static std::mutex s_Mutex;

ConsoleCapture::ConsoleCapture()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    m_Previous = s_Active;
    s_Active = this;
    SetConsolePrintCallback(&ConsoleCapture::Callback);
}

ConsoleCapture::~ConsoleCapture()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Active = m_Previous;
    if (s_Active == nullptr)
        SetConsolePrintCallback(nullptr);
}

void ConsoleCapture::Clear()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    m_Text.clear();
    m_Chunks.clear();
    m_Levels.clear();
}

int ConsoleCapture::Callback(int level, const char* format, va_list args)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    ConsoleCapture* capture = s_Active;
    if (capture == nullptr)
        return 1;
    // Formatting uses up a va_list, so the measuring pass runs on a copy and args stays fresh for
    // the second pass.
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // n leaves out the terminator: "abc" gives 3, and the terminator lands in the string's own.
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        vsnprintf(text.data(), size_t(n) + 1, format, args);
    capture->m_Text += text;
    capture->m_Chunks.push_back(text);
    capture->m_Levels.push_back(level);
    return 0;
}
