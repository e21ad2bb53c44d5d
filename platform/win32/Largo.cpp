/*
 * Converts between UTF-8 and UTF-16 in two passes, one to measure and one to fill.
 */
#include "platform/win32/Largo.h"

#include <windows.h>

namespace zelq {

std::wstring Largo(std::string_view utf8) {
    // The API rejects a length of zero, so empty text returns early.
    if (utf8.empty())
        return {};
    // The explicit length leaves the terminating NUL out of n: the two bytes of "é" give n = 1.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring s(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), s.data(), n);
    return s;
}

std::string Estreito(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), s.data(), n,
                          nullptr, nullptr);
    return s;
}

} // namespace zelq
