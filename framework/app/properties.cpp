/*
 * Fills the property tables from built-in framework texts and from properties files, and answers
 * typed lookups with the caller's default when a key is missing. LoadPropertiesFile reads a file
 * through the host (or straight through the pack wrappers when there is none), optionally checks
 * its signature, then hands the bytes to a PropertiesParser that calls back into this object's Set
 * and Insert members. Failures go to the host's fatal-error box, or to a platform message box
 * without a host.
 */
#include "framework/app/properties.hpp"

#include "engine/buffer.hpp"
#include "engine/pak_wrappers.hpp"
#include "platform/ui.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace Kest
{
namespace
{

// A properties file is a few kilobytes of XML; anything this large is not one, and reading it whole would
// only exhaust memory.
constexpr std::size_t kMaxPropertiesFileBytes = 16u * 1024u * 1024u;

// Whole-file read for tables without an application: no demo pass-through. The size taken up front only
// refuses oversized files early; reading goes to the real end, so a file that grows meanwhile is still
// capped.
bool ReadWholeFile(const std::string& path, Buffer& buffer)
{
    PakFileHandle* file = PakFOpen(path.c_str(), "rb");
    if (!file)
        return false;
    // Size by seeking to the end; PakFTell gives an int, and a negative value means no size could
    // be taken.
    PakFSeek(file, 0, SEEK_END);
    const int size = PakFTell(file);
    PakFSeek(file, 0, SEEK_SET);
    if (size < 0 || static_cast<std::size_t>(size) > kMaxPropertiesFileBytes)
    {
        PakFClose(file);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // Only a hint: the loop below decides how much is actually kept.
    bytes.reserve(static_cast<std::size_t>(size));
    std::uint8_t chunk[4096];
    bool tooLarge = false;
    // Reads 4096-byte chunks until a short read, for example 4096, 4096, then 1808 for a
    // 10000-byte file; a file of exactly 8192 bytes ends on a third read of 0 bytes.
    for (;;)
    {
        const std::size_t got = PakFRead(chunk, 1, static_cast<int>(sizeof chunk), file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Checked after each append, so a file that grew past the cap since the size was taken is
        // still refused, holding at most one chunk over the cap.
        if (bytes.size() > kMaxPropertiesFileBytes)
        {
            tooLarge = true;
            break;
        }
        if (got < sizeof chunk)
            break;
    }
    PakFClose(file);
    // On failure the caller's buffer is left as it was.
    if (tooLarge)
        return false;
    buffer.Clear();
    buffer.SetData(bytes);
    return true;
}

const StringTableText kConstructorTexts[] = {
    FrameworkText::kDialogButtonOk,  FrameworkText::kDialogButtonCancel, FrameworkText::kUpdateCheckTitle,
    FrameworkText::kUpdateCheckBody, FrameworkText::kUpToDateTitle,      FrameworkText::kUpToDateBody,
    FrameworkText::kNewVersionTitle, FrameworkText::kNewVersionBody,
};

} // namespace

PropertyTables::PropertyTables(PropertiesHost* host) : mHost(host)
{
    // Stored widened; a properties file that sets the same key later replaces the text, because
    // SetPropertyString assigns.
    for (const StringTableText& text : kConstructorTexts)
        mStrings[text.key] = StringToWString(text.text);
}

PropertyTables::~PropertyTables() = default;

std::string PropertyTables::GetString(const std::string& key, const std::string& defaultText) const
{
    const auto it = mStrings.find(key);
    // Narrowed into a new copy on every call.
    return it == mStrings.end() ? defaultText : WStringToStringCopy(it->second);
}

std::string PropertyTables::GetString(const std::string& key) const
{
    return GetString(key, std::string());
}

bool PropertyTables::GetBoolean(const std::string& key, bool defaultValue) const
{
    const auto it = mBooleans.find(key);
    return it == mBooleans.end() ? defaultValue : it->second;
}

int PropertyTables::GetInteger(const std::string& key, int defaultValue) const
{
    const auto it = mIntegers.find(key);
    return it == mIntegers.end() ? defaultValue : it->second;
}

double PropertyTables::GetDouble(const std::string& key, double defaultValue) const
{
    const auto it = mDoubles.find(key);
    return it == mDoubles.end() ? defaultValue : it->second;
}

std::vector<std::string> PropertyTables::GetStringVector(const std::string& key) const
{
    const auto it = mStringVectors.find(key);
    return it == mStringVectors.end() ? std::vector<std::string>() : it->second;
}

void PropertyTables::SetPropertyString(const std::string& key, const WString& value)
{
    mStrings[key] = value;
}

void PropertyTables::SetPropertyBool(const std::string& key, bool value)
{
    mBooleans[key] = value;
}

void PropertyTables::SetPropertyInt(const std::string& key, int value)
{
    mIntegers[key] = value;
}

void PropertyTables::SetPropertyDouble(const std::string& key, double value)
{
    mDoubles[key] = value;
}

void PropertyTables::InsertPropertyStringVector(const std::string& key, const std::vector<std::string>& list)
{
    // Unlike the Set members, which overwrite, emplace keeps the first list given for a key.
    mStringVectors.emplace(key, list);
}

bool PropertyTables::ReadBufferFromFile(const std::string& path, Buffer& buffer)
{
    // Passes false for keepOutOfDemo, so the host may record properties files into a demo or play
    // them back from one.
    return mHost ? mHost->ReadBufferFromFile(path, buffer, false) : ReadWholeFile(path, buffer);
}

void PropertyTables::ReportFatalError(const std::string& text)
{
    if (mHost)
        mHost->ReportFatalError(text);
    else
        Platform::ShowMessageBox(text, GetString(FrameworkText::kFatalError), Platform::kMbOk | Platform::kMbIconError);
}

bool PropertyTables::CheckPropertiesSignature(const Buffer& contents, const std::string& path)
{
    // Without a host every file fails, so loading with checkSignature set always ends in the
    // fatal-error box.
    return mHost ? mHost->CheckPropertiesSignature(contents, path) : false;
}

bool PropertyTables::LoadPropertiesFile(const std::string& path, bool required, bool checkSignature)
{
    Buffer buffer;
    if (!ReadBufferFromFile(path, buffer))
    {
        // An optional file that cannot be read counts as success and changes no table.
        if (!required)
            return true;
        ReportFatalError(GetString(FrameworkText::kUnableOpenProperties) + path);
        return false;
    }

    if (checkSignature && !CheckPropertiesSignature(buffer, path))
    {
        ReportFatalError(GetString(FrameworkText::kPropertiesSigFailed) + "'" + path + "'");
        return false;
    }

    // The parser writes into these tables as it goes, so keys parsed before an error keep their
    // new values.
    PropertiesParser parser(*this);
    if (!parser.ParseBuffer(buffer))
    {
        ReportFatalError(parser.GetErrorText());
        return false;
    }
    return true;
}

bool PropertyTables::LoadDefaultProperties()
{
    return LoadPropertiesFile("properties\\default.xml", true, false);
}

} // namespace Kest
