// Descriptions of system error numbers, and the message of a failed file
// operation.
#ifndef NUIT_ERROR_TEXT_H
#define NUIT_ERROR_TEXT_H

#include <string>
#include <string_view>

// "no such file or directory" for ENOENT, and so on for Linux's codes 1 to
// 132; "errno N" for a code without a description.
std::string error_text(int code);

// "<op> <path>: <description>", e.g. "open file.txt: permission denied".
std::string file_error(std::string_view op, std::string_view path, int code);

#endif
