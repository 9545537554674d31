#pragma once
// Helpers shared by the engine and the framework: version tests, the application-data folder, folder and
// file tests, path texts, narrow/wide conversions, numbers, case, trimming, formatting and encodings.
// Narrow texts are byte strings; wide texts hold 16-bit character values. Every function returns a new
// string and leaves its arguments alone. Paths accept "\" and "/".

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

using WString = std::wstring; // holds 16-bit character values

// The program runs on a system that is neither Windows 9x nor older than Vista.
[[nodiscard]] bool IsWin9x();
[[nodiscard]] bool IsVistaOrLater();

[[nodiscard]] std::string GetAppDataFolder();
// Stores the folder with a "/" appended when it ends in neither "\" nor "/".
void SetAppDataFolder(const std::string& folder);

// Creates one folder level when it is missing (a missing parent fails silently); private to the user.
void EnsureDirectory(const char* folder);
// Creates every folder along the path; failures (the folder exists) are ignored.
void MakeDirectories(const std::string& path);
// Deletes a folder and everything in it. Symbolic links are removed, never followed.
bool DeleteTree(const std::string& folder);
// Would open a path to every account on the machine; refused (logged, false).
bool SetEveryoneFullAccess(const std::string& path);
[[nodiscard]] bool FileExists(const std::string& path);
// Last write time in seconds since 1970 UTC; 0 when the path is not found.
[[nodiscard]] std::int64_t GetFileModTime(const std::string& path);
[[nodiscard]] std::string GetCurrentDir();

[[nodiscard]] std::string ResolvePath(const std::string& path, const std::string& base);
[[nodiscard]] std::string ResolvePathFromCwd(const std::string& path);
[[nodiscard]] std::string GetFileName(const std::string& path, bool withoutExtension);
[[nodiscard]] std::string GetFileDir(const std::string& path, bool withSeparator);
[[nodiscard]] std::string RemoveTrailingBackslash(const std::string& path);
[[nodiscard]] std::string AddTrailingSlash(const std::string& path, bool backslash);

// Decimal, or hexadecimal after "0x"; false (value 0) on a bad character or on overflow. Hexadecimal may
// use all 32 bits, so a packed colour "0xFF808080" reads as its bit pattern (a negative int).
bool StringToInt(std::string text, int& value);
bool WStringToInt(WString text, int& value);
// Digits with an optional "." and sign; no exponent form.
bool StringToDouble(std::string text, double& value);
bool WStringToDouble(WString text, double& value);

[[nodiscard]] WString StringToWString(const std::string& text);
[[nodiscard]] WString StringToWStringCopy(const std::string& text);
// The inverse of StringToWString (Latin-1); a character above 255 makes the whole result empty.
[[nodiscard]] std::string WStringToString(const WString& text);
[[nodiscard]] std::string WStringToStringCopy(const WString& text);
[[nodiscard]] std::string CopyString(const std::string& text);
[[nodiscard]] std::string CopyStringAlt(const std::string& text);

[[nodiscard]] std::string StringToUpper(const std::string& text);
[[nodiscard]] std::string StringToUpperAlt(const std::string& text);
[[nodiscard]] std::string StringToLower(const std::string& text);
[[nodiscard]] std::string StringToLowerAlt(const std::string& text);
[[nodiscard]] WString WStringToUpper(const WString& text);
[[nodiscard]] WString WStringToUpperAlt(const WString& text);
[[nodiscard]] WString WStringToLower(const WString& text);
[[nodiscard]] WString WStringToLowerAlt(const WString& text);

[[nodiscard]] std::string TrimString(const std::string& text);
[[nodiscard]] WString TrimWString(const WString& text);
// A text as a message quotes it: at most most bytes, a longer one cut to its first most - 3 and "...". The cut
// falls between characters of a UTF-8 text (backed off over at most three continuation bytes), so a quoted name
// never ends in half a character; a Windows-1252 text, one byte a character, may lose up to three more.
[[nodiscard]] std::string ShortenText(const std::string& text, std::size_t most);
// Index of the first occurrence of part in text without case; -1 when there is none.
[[nodiscard]] int StrFindNoCase(const char* text, const char* part);
[[nodiscard]] bool StrStartsWithNoCase(const char* text, const char* prefix, int count);

[[nodiscard]] std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[nodiscard]] std::string VFormatString(const char* format, va_list values);
[[nodiscard]] WString FormatWString(const wchar_t* format, ...);
[[nodiscard]] WString VFormatWString(const wchar_t* format, va_list values);
// Wide enough for byte totals past what an int holds.
[[nodiscard]] std::string CommaSeparate(long long number);
[[nodiscard]] std::string XMLEncode(const std::string& text);
[[nodiscard]] WString XMLEncodeW(const WString& text);
[[nodiscard]] std::string XMLDecode(const std::string& text);
[[nodiscard]] WString XMLDecodeW(const WString& text);
[[nodiscard]] std::string URLEncode(const std::string& text);
// Replaces each %NAME% by its text in the table (nothing when missing), names inside inserted texts too;
// stops after a bounded number of substitutions so a table that refers to itself cannot hang.
[[nodiscard]] std::string ExpandVariables(const std::string& text, const std::map<std::string, std::string>& table);
