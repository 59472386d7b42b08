#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace host {

// The longest argument handed over, in UTF-16 units; the rest is cut off.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// Converts one UTF-16 argument to UTF-8. A null pointer, an empty string or
// text that is not valid UTF-16 (an unpaired surrogate) gives "".
std::string utf16ToUtf8(const char16_t* text);

// Drops the program's name (the first element) and converts the rest in order.
std::vector<std::string> entryArguments(const std::vector<std::u16string>& commandLine);

// The command line of this process as UTF-16 strings, program name first.
std::vector<std::u16string> processCommandLine(int argc, char** argv);

// Whether the title bar is to be dark for the given "AppsUseLightTheme"
// value; no value (it could not be read) leaves the title bar unchanged.
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);

// Absolute path of the application library inside the data folder.
QString applicationLibraryPath(const QString& programDir);

// The whole program: returns the process exit code.
int run(int argc, char** argv);

}  // namespace host
