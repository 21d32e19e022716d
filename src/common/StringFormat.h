// printf-style formatting into a std::string sized to the result (nothing is ever cut).
#pragma once

#include <cstdarg>
#include <string>

std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list ap);
