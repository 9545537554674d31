// Shared helpers. Nothing here keeps state except the application-data folder, which the main thread sets
// once during start-up. Folder functions report through their result and never log; the one exception is
// SetEveryoneFullAccess, which refuses and says so. Case and space tests are those of the "C" locale, so
// results never depend on the user's environment.

#include "engine/helpers.hpp"

#include "engine/log.hpp"
#include "platform/fs.hpp"

#include <cctype>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace
{

// Both kinds of separator count in every helper below, so a content name written with "\" and a
// disk path written with "/" split at the same places.
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Index of the later of the last "\" and the last "/"; npos when there is none.
std::size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

// These are the six characters the "C" locale's isspace accepts, tested directly so that narrow
// and wide text share one rule and no locale is consulted.
template <typename Char> bool IsBlankSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Gives the value 0 to 15 of one hexadecimal digit in either case, so 'c' and 'C' both give 12;
// anything else gives -1, which ParseInt treats as a malformed number.
template <typename Char> int HexDigit(Char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A') + 10;
    return -1;
}

// Decimal must fit an int. Hexadecimal may use all 32 bits, because packed 0xAARRGGBB colours are written
// that way ("0xFF808080" is -8355712); anything longer is an overflow, never a silent wrap.
template <typename Text> bool ParseInt(const Text& text, int& value)
{
    // Set first so that value is 0 whenever false is returned.
    value = 0;
    if (text.empty())
        return false;
    const bool negative = text[0] == '-';
    bool hex = false;
    std::uint64_t magnitude = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i)
    {
        const auto c = text[i];
        if (hex)
        {
            const int digit = HexDigit(c);
            if (digit < 0)
                return false;
            magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
            // Checked after every digit so the 64-bit magnitude can never wrap: a ninth
            // significant hexadecimal digit pushes it past 32 bits and fails at once.
            if (magnitude > 0xFFFFFFFFull)
                return false;
        }
        else if (c >= '0' && c <= '9')
        {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
            // The negative limit is one larger because -2147483648 has a magnitude that the
            // positive side can't hold, so "2147483648" fails while "-2147483648" parses.
            const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
            if (magnitude > limit)
                return false;
        }
        else if ((c == 'x' || c == 'X') && i == 1 && magnitude == 0)
        {
            // The x must sit at index 1 before any nonzero digit, so "0x1F" switches to
            // hexadecimal while "00x1F" and "5x1F" fail.
            hex = true;
        }
        else
        {
            return false;
        }
    }
    if (hex && (text.back() == 'x' || text.back() == 'X'))
        return false; // "0x" alone has no digits
    // The sign is applied to the unsigned 32-bit value, so a magnitude of 2147483648 negates to
    // the most negative int without signed overflow, and a hexadecimal value above 0x7FFFFFFF
    // wraps to a negative int.
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative)
        bits = 0u - bits;
    value = static_cast<int>(bits);
    return true;
}

// Accepts plain decimal only: an optional leading '-', digits and at most one '.', with no
// exponent, '+' or blanks. The fraction digits are added at weights 0.1, 0.01 and so on, so "2.25"
// builds 2 + 2*0.1 + 5*0.01.
template <typename Text> bool ParseDouble(const Text& text, double& value)
{
    // value stays 0 whenever false is returned.
    value = 0;
    if (text.empty())
        return false;
    const bool negative = text[0] == '-';
    bool fraction = false;
    double weight = 0.1;
    double result = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i)
    {
        const auto c = text[i];
        if (c >= '0' && c <= '9')
        {
            const int digit = static_cast<int>(c - '0');
            if (fraction)
            {
                // Each fraction digit is added at its own weight, so rounding error builds up over
                // long fractions.
                result += digit * weight;
                weight /= 10;
            }
            else
            {
                result = result * 10 + digit;
            }
        }
        else if (c == '.' && !fraction)
        {
            // A second '.' does not match this branch and fails in the last one, so "1.2.3" is
            // rejected.
            fraction = true;
        }
        else
        {
            return false;
        }
    }
    value = negative ? -result : result;
    return true;
}

// Text made only of blanks comes back empty, because begin reaches end in the first loop and the
// second loop never runs.
template <typename Text> Text Trim(const Text& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankSpace(text[begin]))
        ++begin;
    while (end > begin && IsBlankSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Each byte is widened through unsigned char before toupper or tolower, because passing a negative
// char (a byte above 0x7F) to those functions is undefined.
std::string NarrowCase(const std::string& text, bool upper)
{
    std::string out(text);
    for (char& c : out)
    {
        const int u = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    }
    return out;
}

// Characters map one for one through towupper and towlower, so the length never changes.
WString WideCase(const WString& text, bool upper)
{
    WString out(text);
    for (wchar_t& c : out)
    {
        const auto w = static_cast<std::wint_t>(c);
        c = static_cast<wchar_t>(upper ? std::towupper(w) : std::towlower(w));
    }
    return out;
}

// Escapes the five XML special characters, a newline as "&cr;" and repeated spaces as "&nbsp;",
// all of which DecodeXml turns back. For example, "a  <b" becomes "a &nbsp;&lt;b".
template <typename Text> Text EncodeXml(const Text& text)
{
    using Char = typename Text::value_type;
    Text out;
    out.reserve(text.size());
    // Starts as 0 so that a space at the very beginning is kept as a plain space.
    Char previous = 0;
    auto append = [&out](const char* entity)
    {
        for (; *entity; ++entity)
            out.push_back(static_cast<Char>(*entity));
    };
    for (const Char c : text)
    {
        switch (c)
        {
        case ' ':
            // A run of blanks keeps its first one so the text still breaks there.
            if (previous == ' ')
                append("&nbsp;");
            else
                out.push_back(c);
            break;
        case '\n':
            append("&cr;");
            break;
        case '"':
            append("&quot;");
            break;
        case '&':
            append("&amp;");
            break;
        case '\'':
            append("&apos;");
            break;
        case '<':
            append("&lt;");
            break;
        case '>':
            append("&gt;");
            break;
        default:
            out.push_back(c);
            break;
        }
        // Tracks the source character, not the output, so every space after the first in a run
        // becomes "&nbsp;".
        previous = c;
    }
    return out;
}

// The character an entity name stands for; 0 for an unknown name.
template <typename Text> typename Text::value_type EntityCharacter(const Text& name)
{
    // The table is searched in order, and each name is rebuilt in the text's own character type so
    // one table serves narrow and wide strings. Names must match exactly, so "AMP" is unknown.
    static const struct
    {
        const char* name;
        char character;
    } kEntities[] = {{"lt", '<'},    {"amp", '&'},  {"gt", '>'}, {"quot", '"'},
                     {"apos", '\''}, {"nbsp", ' '}, {"cr", '\n'}};
    for (const auto& entity : kEntities)
    {
        const Text candidate(entity.name, entity.name + std::char_traits<char>::length(entity.name));
        if (candidate == name)
            return static_cast<typename Text::value_type>(entity.character);
    }
    return 0;
}

// An unknown entity collapses to "&" alone; an "&" with no ";" after it is kept as it is.
template <typename Text> Text DecodeXml(const Text& text)
{
    using Char = typename Text::value_type;
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const Char c = text[i];
        if (c != '&')
        {
            out.push_back(c);
            continue;
        }
        // The next ';' anywhere after the '&' ends the name. For "a & b;" the name is " b", which
        // is unknown, so only the '&' is kept and the result is "a &".
        const std::size_t semicolon = text.find(static_cast<Char>(';'), i + 1);
        if (semicolon == Text::npos)
        {
            out.push_back(c);
            continue;
        }
        const Char decoded = EntityCharacter(text.substr(i + 1, semicolon - i - 1));
        out.push_back(decoded ? decoded : c);
        // Skips to the ';', and the loop's ++i then moves past it, so the name is dropped whether
        // or not it was known.
        i = semicolon;
    }
    return out;
}

// Formatting buffers start at 160 characters and double while below the limit, so the largest is 1,310,720;
// longer output is cut there (a message of more than a megabyte is a runaway, not a message).
constexpr std::size_t kFirstFormatSize = 160;
constexpr std::size_t kFormatGrowthLimit = 1000000;

// A function-local static, built on first use rather than at load time. GetAppDataFolder copies it
// and SetAppDataFolder overwrites it.
std::string& AppDataFolder()
{
    static std::string folder;
    return folder;
}

} // namespace

// A fixed answer, so callers always take the non-Win9x path.
bool IsWin9x()
{
    return false;
}

bool IsVistaOrLater()
{
    return true;
}

std::string GetAppDataFolder()
{
    return AppDataFolder();
}

void SetAppDataFolder(const std::string& folder)
{
    // An empty folder stays empty: a lone "/" would put saved files at the root of the file system.
    std::string value = folder;
    // A folder that already ends in either separator is kept as it is, so "saves\" does not become
    // "saves\/".
    if (!value.empty() && !IsSeparator(value.back()))
        value += '/';
    AppDataFolder() = value;
}

// A null, empty or existing folder is left alone. Otherwise one MakeDirectory call is made, and
// its result is not looked at.
void EnsureDirectory(const char* folder)
{
    // A stat-style test: changing into the folder and back would move the working folder of every thread.
    if (!folder || !*folder || Platform::IsDirectory(folder))
        return;
    Platform::MakeDirectory(folder, true);
}

// Makes every prefix that ends before a separator, outermost first, and then the whole path: for
// "a/b/c" the calls are "a", "a/b" and then "a/b/c". A separator at index 0 is skipped, and every
// call's result is ignored.
void MakeDirectories(const std::string& path)
{
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        if (IsSeparator(path[i]) && i > 0)
            Platform::MakeDirectory(path.substr(0, i), true);
    }
    if (!path.empty())
        Platform::MakeDirectory(path, true);
}

bool DeleteTree(const std::string& folder)
{
    // Paths shorter than two characters (empty, "/" or "a") are refused before anything is looked
    // at.
    if (folder.size() < 2)
        return false;

    // A folder that is itself a symbolic link loses the link only; what it points at belongs to someone else.
    std::string bare = Platform::NativePath(folder);
    // Trailing "/" characters are stripped down to one character, because symlink_status on
    // "link/" follows the link and would report the folder it points to.
    while (bare.size() > 1 && bare.back() == '/')
        bare.pop_back();
    // The error_code overload keeps a missing path from throwing; such a path is then reported as
    // not being a link, and the listing below decides the outcome.
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(bare, error)))
        return Platform::RemoveFile(bare);

    std::string prefix = folder;
    if (!IsSeparator(prefix.back()))
        prefix += '/';
    Platform::FindData entry;
    // When the listing can't be started, nothing is removed and false is returned.
    Platform::FindHandle search = Platform::FindFirst(prefix + "*.*", entry);
    if (!search)
        return false;

    // Links are listed as files, so the walk removes them and never descends through them.
    bool result = true;
    // A failure is recorded but the walk goes on, so everything removable is removed and the final
    // RemoveDirectory still runs; any single failure makes the whole call return false.
    do
    {
        if (entry.attributes & Platform::kAttributeDirectory)
        {
            // The "." and ".." entries are skipped, because recursing into them would walk the
            // folder itself or its parent.
            if (entry.name != "." && entry.name != ".." && !DeleteTree(prefix + entry.name))
                result = false;
        }
        else if (!Platform::RemoveFile(prefix + entry.name))
        {
            result = false;
        }
    } while (Platform::FindNext(search, entry));
    Platform::FindClose(search);

    // Removed last, after its contents.
    if (!Platform::RemoveDirectory(folder))
        result = false;
    return result;
}

bool SetEveryoneFullAccess(const std::string& path)
{
    Log("SetEveryoneFullAccess Refused to open to every account: " + path, 1);
    return false;
}

// Content names were made on Windows, where case does not matter; a name that differs only in case counts.
bool FileExists(const std::string& path)
{
    return Platform::Exists(Platform::FindPathNoCase(path));
}

std::int64_t GetFileModTime(const std::string& path)
{
    return Platform::ModTimeSeconds(Platform::FindPathNoCase(path));
}

std::string GetCurrentDir()
{
    return Platform::CurrentDirectory();
}

// Only the leading "." and ".." segments are resolved; a ".." after an ordinary segment stays.
std::string ResolvePath(const std::string& path, const std::string& base)
{
    // A path with a drive letter, such as "C:...", is taken as already absolute and returned
    // untouched, separators included.
    if (path.size() >= 2 && path[1] == ':')
        return path;

    // The result uses "\" throughout if either input contains one, and "/" otherwise; every
    // separator is rewritten at the end.
    char separator = '/';
    if (path.find('\\') != std::string::npos || base.find('\\') != std::string::npos)
        separator = '\\';

    std::string drive;
    std::string folder = base;
    // The base's drive is set aside so that ".." never climbs into "C:", and it is put back in
    // front at the end.
    if (folder.size() >= 2 && folder[1] == ':')
    {
        drive = folder.substr(0, 2);
        folder.erase(0, 2);
    }
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += separator;

    // folder always ends in a separator while it is not empty.
    std::string rest = path;
    while (!folder.empty())
    {
        const std::size_t cut = rest.find_first_of("\\/");
        if (cut == std::string::npos)
            break;
        const std::string segment = rest.substr(0, cut);
        rest.erase(0, cut + 1);
        // ".." drops the last folder of the base. Tracing "../x/y.txt" on "/game/data": the folder
        // becomes "/game/", then "x" makes it "/game/x/", and the walk stops, giving
        // "/game/x/y.txt".
        if (segment == "..")
        {
            const std::string parent = folder.substr(0, folder.size() - 1);
            const std::size_t previous = parent.find_last_of("\\/");
            const std::size_t start = previous == std::string::npos ? 0 : previous + 1;
            if (parent.compare(start, std::string::npos, "..") == 0)
                folder += std::string("..") + separator; // a base that already climbs keeps climbing
            else
                folder.erase(start);
        }
        else if (segment == ".")
        {
            // the folder itself
        }
        else if (segment.empty())
        {
            // An empty segment means the path began with a separator, so it is rooted and the base
            // is replaced by the separator alone. For example, "/etc/x" on "/a" gives "/etc/x".
            folder.assign(1, separator);
            break;
        }
        else
        {
            folder += segment + separator;
            break;
        }
    }

    // A path with no separator stays whole in rest, so "file.txt" on the base "data" gives
    // "data/file.txt".
    std::string result = drive + folder + rest;
    const char other = separator == '\\' ? '/' : '\\';
    for (char& c : result)
        if (c == other)
            c = separator;
    return result;
}

std::string ResolvePathFromCwd(const std::string& path)
{
    // The separator choice follows the text of the current directory as well as that of path.
    return ResolvePath(path, GetCurrentDir());
}

// Takes the text after the last separator of either kind. With withoutExtension the part from the
// last '.' is cut, so "a/b.tar.gz" gives "b.tar" and ".cfg" gives an empty name.
std::string GetFileName(const std::string& path, bool withoutExtension)
{
    const std::size_t separator = LastSeparator(path);
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    if (withoutExtension)
    {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.erase(dot);
    }
    return name;
}

// Returns an empty string when there is no separator; "data/x.txt" gives "data", or "data/" with
// withSeparator.
std::string GetFileDir(const std::string& path, bool withSeparator)
{
    const std::size_t separator = LastSeparator(path);
    if (separator == std::string::npos)
        return {};
    return path.substr(0, withSeparator ? separator + 1 : separator);
}

// Removes exactly one trailing separator of either kind, so "a//" becomes "a/".
std::string RemoveTrailingBackslash(const std::string& path)
{
    if (!path.empty() && IsSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

// Empty text stays empty rather than becoming a lone separator, and a path that already ends in
// either separator is kept as it is, whatever backslash asks for.
std::string AddTrailingSlash(const std::string& path, bool backslash)
{
    if (path.empty() || IsSeparator(path.back()))
        return path;
    return path + (backslash ? '\\' : '/');
}

bool StringToInt(std::string text, int& value)
{
    return ParseInt(text, value);
}

bool WStringToInt(WString text, int& value)
{
    return ParseInt(text, value);
}

bool StringToDouble(std::string text, double& value)
{
    return ParseDouble(text, value);
}

bool WStringToDouble(WString text, double& value)
{
    return ParseDouble(text, value);
}

// Each byte becomes the wide character of the same value, with no multibyte decoding, so a
// two-byte UTF-8 character becomes two wide characters.
WString StringToWString(const std::string& text)
{
    WString out;
    out.reserve(text.size());
    for (const char c : text)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

WString StringToWStringCopy(const std::string& text)
{
    return StringToWString(text);
}

// Any character above 0xFF makes the whole result empty rather than partly converted, so an empty
// result means either empty input or input that can't be converted.
std::string WStringToString(const WString& text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text)
    {
        const auto code = static_cast<std::uint32_t>(c);
        if (code > 0xFF)
            return {};
        out.push_back(static_cast<char>(code));
    }
    return out;
}

std::string WStringToStringCopy(const WString& text)
{
    return WStringToString(text);
}

std::string CopyString(const std::string& text)
{
    return text;
}

std::string CopyStringAlt(const std::string& text)
{
    return text;
}

std::string StringToUpper(const std::string& text)
{
    return NarrowCase(text, true);
}

std::string StringToUpperAlt(const std::string& text)
{
    return NarrowCase(text, true);
}

std::string StringToLower(const std::string& text)
{
    return NarrowCase(text, false);
}

std::string StringToLowerAlt(const std::string& text)
{
    return NarrowCase(text, false);
}

WString WStringToUpper(const WString& text)
{
    return WideCase(text, true);
}

WString WStringToUpperAlt(const WString& text)
{
    return WideCase(text, true);
}

WString WStringToLower(const WString& text)
{
    return WideCase(text, false);
}

WString WStringToLowerAlt(const WString& text)
{
    return WideCase(text, false);
}

std::string TrimString(const std::string& text)
{
    return Trim(text);
}

WString TrimWString(const WString& text)
{
    return Trim(text);
}

std::string ShortenText(const std::string& text, std::size_t most)
{
    if (text.size() <= most)
        return text;
    // The limit includes the "...", so "abcdefgh" with most 6 gives "abc...". When most is 3 or
    // less, only "..." comes back, which can be longer than most.
    std::size_t cut = most > 3 ? most - 3 : 0;
    // text[cut] is the first byte left out: while it continues a character, that character is left out whole.
    for (int backed = 0; backed < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++backed)
        --cut;
    return text.substr(0, cut) + "...";
}

// Returns the byte index of the first case-insensitive match, or -1. An empty part matches at 0,
// but only when text is not empty, since the loop never runs over an empty text.
int StrFindNoCase(const char* text, const char* part)
{
    if (!text || !part)
        return -1;
    for (int start = 0; text[start]; ++start)
    {
        int i = 0;
        while (part[i] && text[start + i] &&
               std::tolower(static_cast<unsigned char>(text[start + i])) ==
                   std::tolower(static_cast<unsigned char>(part[i])))
            ++i;
        if (!part[i])
            return start;
    }
    return -1;
}

// Compares at most count characters: true when prefix ends first or count is reached, and false
// when text ends first. A null pointer counts as empty text, so a null prefix, or a count of 0 or
// less, always gives true.
bool StrStartsWithNoCase(const char* text, const char* prefix, int count)
{
    if (!text)
        text = "";
    if (!prefix)
        prefix = "";
    for (int i = 0; i < count; ++i)
    {
        if (!prefix[i])
            return true;
        if (!text[i])
            return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string FormatString(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    std::string text = VFormatString(format, values);
    va_end(values);
    return text;
}

// vsnprintf returns the full length it needed, so output that did not fit shows written >= size.
// The buffer still grows by doubling (160, 320 and so on) rather than jumping to that length.
std::string VFormatString(const char* format, va_list values)
{
    std::vector<char> buffer(kFirstFormatSize);
    for (;;)
    {
        va_list attempt;
        // Each attempt needs its own copy of the argument list, because vsnprintf consumes the
        // copy it is given and values must stay usable for the next attempt.
        va_copy(attempt, values);
        const int written = std::vsnprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        if (written < 0)
            return {}; // an encoding error: no buffer size helps
        if (static_cast<std::size_t>(written) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(written));
        // At the cap, the cut output is returned without its terminating zero, as size - 1
        // characters.
        if (buffer.size() >= kFormatGrowthLimit)
            return std::string(buffer.data(), buffer.size() - 1);
        buffer.resize(buffer.size() * 2);
    }
}

WString FormatWString(const wchar_t* format, ...)
{
    va_list values;
    va_start(values, format);
    WString text = VFormatWString(format, values);
    va_end(values);
    return text;
}

// vswprintf says only "did not fit", never how much is needed, so the buffer grows until it does.
WString VFormatWString(const wchar_t* format, va_list values)
{
    std::vector<wchar_t> buffer(kFirstFormatSize);
    for (;;)
    {
        va_list attempt;
        va_copy(attempt, values);
        buffer.back() = 0;
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        // vswprintf returns a negative value both when the output did not fit and on an encoding
        // error, so either case makes the buffer grow.
        if (written >= 0 && static_cast<std::size_t>(written) < buffer.size())
            return WString(buffer.data(), static_cast<std::size_t>(written));
        if (buffer.size() >= kFormatGrowthLimit)
        {
            // After a failed vswprintf the buffer contents are unspecified, so the last slot is
            // forced to 0 and the text is read up to the first zero.
            buffer.back() = 0;
            return WString(buffer.data());
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Groups the digits in threes from the right: 1234567 gives "1,234,567" and -1000 gives "-1,000".
std::string CommaSeparate(long long number)
{
    // The magnitude as unsigned so that the most negative value has one too.
    const bool negative = number < 0;
    const unsigned long long magnitude =
        negative ? 0ull - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative)
        out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes before each digit whose count of remaining digits is a multiple of three;
        // in "1234567", i = 1 leaves 6 digits.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string XMLEncode(const std::string& text)
{
    return EncodeXml(text);
}

WString XMLEncodeW(const WString& text)
{
    return EncodeXml(text);
}

std::string XMLDecode(const std::string& text)
{
    return DecodeXml(text);
}

WString XMLDecodeW(const WString& text)
{
    return DecodeXml(text);
}

// Only tab, newline, carriage return, '%', '&', '+' and '?' become %XX in uppercase hexadecimal,
// and a space becomes '+'. Every other byte, including '=', '#' and bytes above 0x7F, passes as it
// is, so "a b&c" gives "a+b%26c".
std::string URLEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '\t':
        case '\n':
        case '\r':
        case '%':
        case '&':
        // '+' has to be escaped because a space is written as '+'.
        case '+':
        case '?':
        {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
            break;
        }
        case ' ':
            out += '+';
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Replaces "%name%" with the table's text for name, and an unknown name with nothing; with HOME
// mapped to "/h", "%HOME%/x" gives "/h/x".
std::string ExpandVariables(const std::string& text, const std::map<std::string, std::string>& table)
{
    // Each pass starts over from the beginning, so an inserted text can name further variables.
    constexpr int kMaxSubstitutions = 1000;
    std::string out = text;
    for (int done = 0;; ++done)
    {
        const std::size_t open = out.find('%');
        if (open == std::string::npos)
            return out;
        const std::size_t close = out.find('%', open + 1);
        // An unmatched '%' ends the expansion, and it and everything after it stay as they are.
        if (close == std::string::npos)
            return out;
        // The cap counts substitutions, so a text with more than 1000 ordinary variables is also
        // cut short and logged.
        if (done == kMaxSubstitutions)
        {
            Log("ExpandVariables Stopped after 1000 substitutions; a variable refers to itself: " +
                    out.substr(open, close - open + 1),
                -1);
            return out;
        }
        // A pair of literal percent signs is read as a name: "5% to 6%" becomes "5" when " to 6"
        // is not in the table.
        const auto found = table.find(out.substr(open + 1, close - open - 1));
        out.replace(open, close - open + 1, found == table.end() ? std::string() : found->second);
    }
}
