// Configuration objects over pugixml (UTF-8 mode). Policy: a data file that cannot be taken in is never
// fatal; the object stays not loaded and every getter answers with the caller's default. Saving goes
// through the file system, which replaces the target only when the written file is closed, so a failed
// save leaves the previous file in place. A file that existed but was not taken in whole (a parse error
// still leaves a loaded, partial document) is copied to "<name>.bak" before the first save over it. Whole
// means parsed to its end, one document element and nothing beside it but blanks, comments and processing
// instructions; ParseWholeDocument is that rule, for every reader of XML.

#include "engine/config.hpp"

#include "engine/avector.hpp"
#include "engine/file_system.hpp"
#include "engine/helpers.hpp"
#include "engine/log.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

namespace EngineQ
{
namespace
{

// What a file must begin with, at offset 0 or after the 3-byte UTF-8 byte-order mark.
constexpr char kDeclarationStart[] = "<?xml version=\"1.0\"";
constexpr std::size_t kDeclarationLength = sizeof(kDeclarationStart) - 1; // 19
// A file must be at least this long; the buffer holds one more byte for the terminating zero.
constexpr std::size_t kMinimumBufferSize = 22;
constexpr char kSavedPrologue[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

struct SplitPath
{
    std::string element;
    std::string attribute;
};

// "a/b/name" -> element "a/b", attribute "name"; a path without "/" is an attribute of no element.
SplitPath Split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// Element and attribute names: not empty, no blank, no leading digit.
bool IsAcceptableName(const std::string& name)
{
    return !name.empty() && name.find(' ') == std::string::npos && !(name[0] >= '0' && name[0] <= '9');
}

// atol semantics; values beyond int clamp as a 32-bit atol would.
int ToInt(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float ToFloat(const char* text)
{
    return static_cast<float>(std::strtod(text, nullptr));
}

class StringWriter : public pugi::xml_writer
{
public:
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// Length of the well-formed UTF-8 sequence at text[i] (2 to 4 bytes) with its code point; 0 when the
// bytes there are not one.
std::size_t DecodeUtf8(const std::string& text, std::size_t i, unsigned& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        codePoint = lead & 0x1Fu;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        codePoint = lead & 0x0Fu;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        codePoint = lead & 0x07u;
    }
    else
        return 0;
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k)
    {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
        return 0;
    if (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF))
        return 0;
    return length;
}

bool StartsWithAt(const std::string& text, std::size_t i, const char* part)
{
    return text.compare(i, std::strlen(part), part) == 0;
}

// Rewrites pugixml's UTF-8 output so that text and attribute values hold only ASCII: every other
// character becomes a decimal character reference. A byte that does not start well-formed UTF-8 is
// taken as a Latin-1 character. Inside a CDATA section references are not decoded, so the section is
// closed around them. Names cannot hold references and keep their bytes.
std::string EscapeNonAscii(const std::string& xml)
{
    enum class Context
    {
        Text,
        Tag,
        Quoted,
        CData,
        Other // comment, processing instruction or declaration; none survives the default parse
    };
    Context context = Context::Text;
    char quote = 0;
    const char* closer = "";
    bool cdataOpen = false;
    std::string out;
    out.reserve(xml.size() + xml.size() / 8);

    for (std::size_t i = 0; i < xml.size();)
    {
        const auto byte = static_cast<unsigned char>(xml[i]);
        if (byte >= 0x80)
        {
            unsigned codePoint = 0;
            std::size_t length = DecodeUtf8(xml, i, codePoint);
            if (length == 0)
            {
                length = 1;
                codePoint = byte;
            }
            if (context == Context::Tag || context == Context::Other)
            {
                out.append(xml, i, length);
            }
            else
            {
                if (context == Context::CData && cdataOpen)
                {
                    out += "]]>";
                    cdataOpen = false;
                }
                out += "&#" + std::to_string(codePoint) + ";";
            }
            i += length;
            continue;
        }

        switch (context)
        {
        case Context::Text:
            if (byte == '<')
            {
                const char* opener = "<";
                if (StartsWithAt(xml, i, "<![CDATA["))
                {
                    opener = "<![CDATA[";
                    context = Context::CData;
                    cdataOpen = true;
                }
                else if (StartsWithAt(xml, i, "<!--"))
                {
                    opener = "<!--";
                    closer = "-->";
                    context = Context::Other;
                }
                else if (StartsWithAt(xml, i, "<?"))
                {
                    opener = "<?";
                    closer = "?>";
                    context = Context::Other;
                }
                else if (StartsWithAt(xml, i, "<!"))
                {
                    opener = "<!";
                    closer = ">";
                    context = Context::Other;
                }
                else
                    context = Context::Tag;
                out += opener;
                i += std::strlen(opener);
                continue;
            }
            break;
        case Context::Tag:
            if (byte == '"' || byte == '\'')
            {
                quote = static_cast<char>(byte);
                context = Context::Quoted;
            }
            else if (byte == '>')
                context = Context::Text;
            break;
        case Context::Quoted:
            if (byte == static_cast<unsigned char>(quote))
                context = Context::Tag;
            break;
        case Context::CData:
            if (StartsWithAt(xml, i, "]]>"))
            {
                if (cdataOpen)
                    out += "]]>";
                i += 3;
                context = Context::Text;
                continue;
            }
            if (!cdataOpen)
            {
                out += "<![CDATA[";
                cdataOpen = true;
            }
            break;
        case Context::Other:
            if (StartsWithAt(xml, i, closer))
            {
                out += closer;
                i += std::strlen(closer);
                context = Context::Text;
                continue;
            }
            break;
        }
        out += static_cast<char>(byte);
        ++i;
    }
    return out;
}

// "\n" -> "\r\n"; a "\n" at the very end is dropped, so the file ends with the last closing tag.
std::string ToSavedLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\n')
            out += text[i];
        else if (i + 1 < text.size())
            out += "\r\n";
    }
    return out;
}

// No content nests nearly this deep. Deeper trees are refused at load: the saved form's indentation and the
// node walk's paths both grow with the depth, so a small hostile file could stall the game for minutes.
constexpr int kMaxElementDepth = 256;

// True when some element lies more than kMaxElementDepth levels below the document; walks without recursion.
bool NestedTooDeep(const pugi::xml_node& document)
{
    int depth = 0;
    pugi::xml_node node = document.first_child();
    while (node && node != document)
    {
        if (node.first_child())
        {
            node = node.first_child();
            ++depth; // text and comments are leaves: only elements open a level
            if (depth >= kMaxElementDepth && node.type() == pugi::node_element)
                return true;
            continue;
        }
        while (node != document && !node.next_sibling())
        {
            node = node.parent();
            --depth;
        }
        if (node != document)
            node = node.next_sibling();
    }
    return false;
}

// An element's name as a reason quotes it: a name in a damaged file may be any length, and the reason goes
// to the log and on to whoever reports it.
std::string ShortName(const char* name)
{
    return ShortenText(name, 80);
}

} // namespace

std::string ParseWholeDocument(pugi::xml_document& document, const char* bytes, std::size_t size)
{
    // As a fragment, so that text beside the document element is kept where it can be seen, not skipped.
    const pugi::xml_parse_result result =
        document.load_buffer(bytes, size, pugi::parse_default | pugi::parse_fragment, pugi::encoding_auto);
    std::string fault;
    if (!result)
        fault = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    // The parser stops at a zero byte as at the end of the text, so what follows one was never looked at.
    else if (const void* zero = std::memchr(bytes, 0, size))
        fault = "a NUL byte at offset " + std::to_string(static_cast<const char*>(zero) - bytes) + " of " +
                std::to_string(size);
    // Comments, processing instructions and the declaration are not kept by the parse; what stands beside the
    // first element at the top is a second document element or text (which the lenient parse keeps though it
    // is not XML: saved, it would come back only in part). Neither is part of the document a reader sees.
    pugi::xml_node first;
    for (pugi::xml_node node = document.first_child(); node;)
    {
        const pugi::xml_node next = node.next_sibling();
        if (node.type() == pugi::node_element && !first)
            first = node;
        else
        {
            if (fault.empty())
            {
                // An element's offset is its name's, one past its "<".
                fault = node.type() == pugi::node_element
                            ? "a second document element <" + ShortName(node.name()) + "> after the first at offset " +
                                  std::to_string(node.offset_debug() - 1)
                            : "text outside the document element at offset " + std::to_string(node.offset_debug());
            }
            document.remove_child(node);
        }
        node = next;
    }
    return fault;
}

// ---- ConfigNull: holds nothing, answers every query with its default.

ConfigNull::ConfigNull(std::string fileName, FileSystemNull* fileSystem)
    : mFileName(std::move(fileName)), mFileSystem(fileSystem)
{
}

ConfigNull::~ConfigNull() = default;

bool ConfigNull::SaveAs(const std::string&)
{
    return false;
}

const char* ConfigNull::GetStringDef(const std::string&, const char* defaultText) const
{
    return defaultText;
}

const char* ConfigNull::GetString(const std::string&) const
{
    return nullptr;
}

void ConfigNull::SetString(const std::string&, const char*) {}

int ConfigNull::GetIntDef(const std::string&, int defaultValue) const
{
    return defaultValue;
}

int ConfigNull::GetInt(const std::string&) const
{
    return 0;
}

void ConfigNull::SetInt(const std::string&, int) {}

bool ConfigNull::GetBoolDef(const std::string&, bool defaultValue) const
{
    return defaultValue;
}

bool ConfigNull::GetBool(const std::string&) const
{
    return false;
}

void ConfigNull::SetBool(const std::string&, bool) {}

float ConfigNull::GetFloatDef(const std::string&, float defaultValue) const
{
    return defaultValue;
}

float ConfigNull::GetFloat(const std::string&) const
{
    return 0.0f;
}

void ConfigNull::SetFloat(const std::string&, float) {}
void ConfigNull::AddNode(const std::string&, const std::string&) {}
void ConfigNull::RemoveNode(const std::string&) {}
void ConfigNull::Clear() {}
void ConfigNull::AddAttribute(const std::string&, const std::string&) {}
void ConfigNull::RemoveAttribute(const std::string&) {}

std::vector<std::string> ConfigNull::GetChildNames(const std::string&, const std::string&) const
{
    return {};
}

std::vector<std::pair<std::string, std::string>> ConfigNull::GetAttributes(const std::string&) const
{
    return {};
}

void ConfigNull::RewindNodes() {}

bool ConfigNull::NextNode()
{
    return false;
}

const char* ConfigNull::GetNodeName() const
{
    return nullptr;
}

const char* ConfigNull::GetNodePath()
{
    return nullptr;
}

void ConfigNull::RewindAttributes() {}

bool ConfigNull::NextAttribute()
{
    return false;
}

const char* ConfigNull::GetAttributeName() const
{
    return nullptr;
}

const char* ConfigNull::GetAttributeString() const
{
    return nullptr;
}

int ConfigNull::GetAttributeInt() const
{
    return 0;
}

bool ConfigNull::GetAttributeBool() const
{
    return false;
}

float ConfigNull::GetAttributeFloat() const
{
    return 0.0f;
}

bool ConfigNull::Save()
{
    return SaveAs(mFileName);
}

// ---- ConfigXML

namespace
{
void ReportToLog(const std::string& message)
{
    LogPlain(message);
}
} // namespace

ConfigXML::ConfigXML(std::string fileName, FileSystemNull* fileSystem)
    : ConfigXML(std::move(fileName), fileSystem, Dialect{ReportToLog, true})
{
}

ConfigXML::ConfigXML(std::string fileName, FileSystemNull* fileSystem, const Dialect& dialect)
    : ConfigNull(std::move(fileName), fileSystem), mDialect(dialect)
{
    Read();
}

ConfigXML::ConfigXML(std::string fileName, FileSystemNull* fileSystem, std::string_view bytes)
    : ConfigNull(std::move(fileName), fileSystem), mDialect{ReportToLog, true}
{
    if (!mFileSystem)
        return;
    // The caller read these bytes from the file: it exists, and until it is taken in whole saving over it keeps
    // a copy first, as after a read of its own.
    mKeepOriginal = true;
    Parse(bytes.data(), bytes.size());
}

ConfigXML::~ConfigXML()
{
    // Nothing may leave a destructor (the program would end at once, and this one may run while an exception
    // unwinds): a save that runs out of memory is a failed save, and the file stays as it was.
    if (mModified)
    {
        try
        {
            Save();
        }
        catch (const std::exception& failure)
        {
            try
            {
                mDialect.report("ConfigXML::SaveAs Can't write file: " + mFileName + " (" + failure.what() + ")");
            }
            catch (const std::exception&)
            {
                // Saying it took memory there was not.
            }
        }
    }
}

void ConfigXML::Read()
{
    if (!mFileSystem)
        return;
    FileSystemHandle* file = mFileSystem->Open(mFileName, false);
    if (!file)
    {
        // A missing file is an ordinary case: say nothing. Something there that is refused (a named pipe, a
        // folder, a file this user may not read) can't be read, and is kept before anything is saved over it.
        const std::string why = mFileSystem->GetLastOpenError();
        if (why.empty())
            return;
        mKeepOriginal = true;
        mReadError = why;
        mDialect.report("ConfigXML::ConfigXML Can't read file: " + mFileName + " (" + why + ")");
        return;
    }
    // From here the file exists; until it is taken in whole, saving over it keeps a copy first.
    mKeepOriginal = true;

    const int size = mFileSystem->GetSize(file);
    if (size < 0 || size == INT_MAX)
    {
        mReadError = "the file can't be read";
        mDialect.report("ConfigXML::ConfigXML Can't read file: " + mFileName);
        mFileSystem->Close(file);
        return;
    }
    AVector<char> buffer(static_cast<std::size_t>(size) + 1);
    const int count = mFileSystem->Read(file, buffer.data(), static_cast<int>(buffer.size()));
    if (count != size)
    {
        mReadError = "the file can't be read";
        mDialect.report("ConfigXML::ConfigXML Can't read file: " + mFileName);
        mFileSystem->Close(file);
        return;
    }
    buffer[static_cast<std::size_t>(size)] = 0;
    mFileSystem->Close(file);
    Parse(buffer.data(), static_cast<std::size_t>(size));
}

void ConfigXML::Parse(const char* bytes, std::size_t size)
{
    // Not an XML file at all: nothing is logged here (the coding probe opens files in both codings), but a
    // reader that must have the file can say why it is refused.
    if (size + 1 < kMinimumBufferSize)
    {
        mReadError = size == 0 ? "the file is empty"
                               : "the file is " + std::to_string(size) + " bytes long, too short for an XML document";
        return;
    }

    mDocument = std::make_unique<pugi::xml_document>();
    if (std::memcmp(bytes, kDeclarationStart, kDeclarationLength) != 0 &&
        std::memcmp(bytes + 3, kDeclarationStart, kDeclarationLength) != 0)
    {
        mReadError = std::string("the file does not begin with ") + kDeclarationStart + ": it is not an XML document";
        return;
    }

    const std::string fault = ParseWholeDocument(*mDocument, bytes, size);
    if (NestedTooDeep(*mDocument))
    {
        mReadError = "elements nested deeper than " + std::to_string(kMaxElementDepth) + " levels";
        mDialect.report("ConfigXML::ConfigXML Elements nested deeper than " + std::to_string(kMaxElementDepth) +
                        " levels in file: " + mFileName);
        mDocument = std::make_unique<pugi::xml_document>(); // not loaded; a save keeps the original first
        return;
    }
    mReadError = fault;
    if (mReadError.empty())
        mKeepOriginal = false;
    else
        mDialect.report("ConfigXML::ConfigXML Parse error in file: " + mFileName + ": " + mReadError);
    // Loaded even after a parse error: callers read what was parsed before the fault.
    mLoaded = true;
}

pugi::xml_node_struct* ConfigXML::FindElement(const std::string& elementPath) const
{
    if (!mDocument)
        return nullptr;
    const pugi::xml_node node = mDocument->first_element_by_path(elementPath.c_str(), '/');
    if (!node || node.name()[0] == 0)
        return nullptr;
    return node.internal_object();
}

std::vector<std::string> ConfigXML::GetChildNames(const std::string& elementPath, const std::string& prefix) const
{
    std::vector<std::string> names;
    for (pugi::xml_node child = pugi::xml_node(FindElement(elementPath)).first_child(); child;
         child = child.next_sibling())
        if (child.type() == pugi::node_element && std::strncmp(child.name(), prefix.c_str(), prefix.size()) == 0)
            names.emplace_back(child.name());
    return names;
}

std::vector<std::pair<std::string, std::string>> ConfigXML::GetAttributes(const std::string& elementPath) const
{
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const pugi::xml_attribute& attribute : pugi::xml_node(FindElement(elementPath)).attributes())
        attributes.emplace_back(attribute.name(), attribute.value());
    return attributes;
}

void ConfigXML::EndWalks()
{
    mNodeCursor = nullptr;
    mAttributeCursor = nullptr;
    mAttributeRestart = false;
}

bool ConfigXML::KeepOriginal(const std::string& fileName)
{
    FileSystemHandle* in = mFileSystem->Open(fileName, false);
    if (!in && mFileSystem->GetLastOpenError().empty())
        return true; // gone since it was read: nothing left to lose
    if (!in)
    {
        mDialect.report("ConfigXML::SaveAs Can't read file to keep a copy: " + fileName + " (" +
                        mFileSystem->GetLastOpenError() + ")");
        return false;
    }
    const int size = mFileSystem->GetSize(in);
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    const int count = size > 0 ? mFileSystem->Read(in, bytes.data(), size) : 0;
    mFileSystem->Close(in);
    if (size < 0 || count != size)
    {
        mDialect.report("ConfigXML::SaveAs Can't read file to keep a copy: " + fileName);
        return false;
    }
    if (size == 0)
        return true;

    const std::string backupName = fileName + ".bak";
    FileSystemHandle* out = mFileSystem->Open(backupName, true);
    if (!out)
    {
        mDialect.report("ConfigXML::SaveAs Can't open file for saving: " + backupName);
        return false;
    }
    const bool written = mFileSystem->Write(out, bytes.data(), size) == size;
    const bool closed = mFileSystem->Close(out);
    if (!written || !closed)
    {
        mDialect.report("ConfigXML::SaveAs Can't write file: " + backupName);
        return false;
    }
    mDialect.report("ConfigXML::SaveAs Kept the original file as: " + backupName);
    return true;
}

bool ConfigXML::SaveAs(const std::string& fileName)
{
    if (!mLoaded || !mDocument || !mFileSystem)
        return false;
    const bool ownFile = fileName == mFileName;
    if (ownFile && mKeepOriginal)
    {
        if (!KeepOriginal(fileName))
            return false;
        mKeepOriginal = false; // the copy holds the original; later saves must not replace it
    }

    // The text is made before the file is opened: when memory runs out on the way (std::bad_alloc reaches the
    // caller), no replacement is left open and the file stays as it was.
    std::string text;
    {
        StringWriter writer;
        mDocument->save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
        text = kSavedPrologue + EscapeNonAscii(writer.text);
    }
    if (mDialect.crlf)
        text = ToSavedLineEnds(text);

    FileSystemHandle* file = mFileSystem->Open(fileName, true);
    if (!file)
    {
        mDialect.report("ConfigXML::SaveAs Can't open file for saving: " + fileName);
        return false;
    }

    const int length = static_cast<int>(text.size());
    const bool written = mFileSystem->Write(file, text.data(), length) == length;
    // The target is replaced only when the close succeeds; a failed write or close keeps the old file.
    const bool closed = mFileSystem->Close(file);
    if (!written || !closed)
    {
        mDialect.report("ConfigXML::SaveAs Can't write file: " + fileName);
        return false;
    }
    // The file now matches the document; a copy saved elsewhere leaves the own file still to be written.
    if (ownFile)
        mModified = false;
    return true;
}

const char* ConfigXML::GetStringDef(const std::string& path, const char* defaultText) const
{
    if (!mLoaded)
        return defaultText;
    const SplitPath split = Split(path);
    if (split.attribute.empty())
        return defaultText;
    pugi::xml_node_struct* element = FindElement(split.element);
    if (!element)
        return defaultText;
    const pugi::xml_attribute attribute = pugi::xml_node(element).attribute(split.attribute.c_str());
    if (!attribute)
        return defaultText;
    return attribute.value();
}

const char* ConfigXML::GetString(const std::string& path) const
{
    return GetStringDef(path, nullptr);
}

void ConfigXML::SetString(const std::string& path, const char* text)
{
    if (!mLoaded)
        return;
    const SplitPath split = Split(path);
    if (split.attribute.empty())
        return;
    pugi::xml_node_struct* element = FindElement(split.element);
    if (!element)
        return;
    pugi::xml_attribute attribute = pugi::xml_node(element).attribute(split.attribute.c_str());
    if (!attribute)
        return;
    attribute.set_value(text ? text : "");
    mModified = true;
}

int ConfigXML::GetIntDef(const std::string& path, int defaultValue) const
{
    const char* text = GetString(path);
    return text ? ToInt(text) : defaultValue;
}

int ConfigXML::GetInt(const std::string& path) const
{
    return GetIntDef(path, 0);
}

void ConfigXML::SetInt(const std::string& path, int value)
{
    if (!mLoaded)
        return;
    SetString(path, std::to_string(value).c_str());
}

bool ConfigXML::GetBoolDef(const std::string& path, bool defaultValue) const
{
    const char* text = GetString(path);
    return text ? ToInt(text) != 0 : defaultValue;
}

bool ConfigXML::GetBool(const std::string& path) const
{
    return GetBoolDef(path, false);
}

void ConfigXML::SetBool(const std::string& path, bool value)
{
    if (!mLoaded)
        return;
    SetString(path, value ? "1" : "0");
}

float ConfigXML::GetFloatDef(const std::string& path, float defaultValue) const
{
    const char* text = GetString(path);
    return text ? ToFloat(text) : defaultValue;
}

float ConfigXML::GetFloat(const std::string& path) const
{
    return GetFloatDef(path, 0.0f);
}

void ConfigXML::SetFloat(const std::string& path, float value)
{
    if (!mLoaded)
        return;
    char text[64]; // the largest float takes 39 digits before the point
    std::snprintf(text, sizeof(text), "%0.9f", static_cast<double>(value));
    SetString(path, text);
}

void ConfigXML::AddNode(const std::string& parentPath, const std::string& name)
{
    if (!mLoaded || !IsAcceptableName(name))
        return;
    const std::string fullPath = parentPath.empty() ? name : parentPath + "/" + name;
    if (FindElement(fullPath))
        return;
    if (parentPath.empty())
        mDocument->append_child(name.c_str());
    else if (pugi::xml_node_struct* parent = FindElement(parentPath))
        pugi::xml_node(parent).append_child(name.c_str());
    // Also for a parent that names no element: the file is rewritten all the same.
    mModified = true;
}

void ConfigXML::RemoveNode(const std::string& path)
{
    if (!mLoaded || path.empty())
        return;
    pugi::xml_node_struct* element = FindElement(path);
    if (!element)
        return;
    const pugi::xml_node node(element);
    node.parent().remove_child(node);
    mModified = true;
    EndWalks(); // the cursors may have stood inside the removed subtree
}

void ConfigXML::Clear()
{
    if (!mFileSystem)
        return;
    mModified = true;
    if (!mLoaded)
    {
        mDocument = std::make_unique<pugi::xml_document>();
        mLoaded = true;
    }
    mDocument->reset();
    EndWalks();
}

void ConfigXML::AddAttribute(const std::string& elementPath, const std::string& name)
{
    if (!mLoaded || !IsAcceptableName(name))
        return;
    if (pugi::xml_node_struct* element = FindElement(elementPath))
        pugi::xml_node(element).append_attribute(name.c_str());
}

void ConfigXML::RemoveAttribute(const std::string& path)
{
    if (!mLoaded)
        return;
    const SplitPath split = Split(path);
    if (split.attribute.empty())
        return;
    pugi::xml_node_struct* element = FindElement(split.element);
    if (!element)
        return;
    pugi::xml_node node(element);
    const pugi::xml_attribute attribute = node.attribute(split.attribute.c_str());
    if (!attribute)
        return;
    if (attribute.internal_object() == mAttributeCursor)
        mAttributeCursor = nullptr; // the attribute walk ends rather than step from a freed attribute
    node.remove_attribute(attribute);
}

void ConfigXML::RewindNodes()
{
    mNodeRestart = true;
    RewindAttributes();
}

// Descends only into a first child and climbs only to a next sibling: an element whose first child is
// text has its other children skipped, and a text node between elements ends the walk at that level.
bool ConfigXML::NextNode()
{
    if (!mLoaded)
        return false;
    RewindAttributes();
    pugi::xml_node previous;
    pugi::xml_node candidate;
    if (mNodeRestart)
    {
        previous = *mDocument;
        candidate = previous.first_child();
        mNodeRestart = false;
    }
    else
    {
        const pugi::xml_node cursor(mNodeCursor);
        if (cursor.type() != pugi::node_element)
            return false; // the walk has ended; RewindNodes starts another
        previous = cursor;
        candidate = cursor.first_child();
    }
    for (;;)
    {
        if (candidate.type() == pugi::node_element && candidate.name()[0] != 0)
        {
            mNodeCursor = candidate.internal_object();
            return true;
        }
        if (!previous || previous == *mDocument)
        {
            mNodeCursor = candidate.internal_object();
            return false;
        }
        candidate = previous.next_sibling();
        previous = previous.parent();
    }
}

const char* ConfigXML::GetNodeName() const
{
    if (!mLoaded)
        return nullptr;
    return pugi::xml_node(mNodeCursor).name();
}

const char* ConfigXML::GetNodePath()
{
    mNodePath.clear();
    pugi::xml_node node(mLoaded ? mNodeCursor : nullptr);
    if (node.type() != pugi::node_element)
        return mNodePath.c_str();
    for (; node.type() == pugi::node_element; node = node.parent())
        mNodePath.insert(0, mNodePath.empty() ? std::string(node.name()) : std::string(node.name()) + "/");
    return mNodePath.c_str();
}

void ConfigXML::RewindAttributes()
{
    if (mLoaded)
        mAttributeRestart = true;
}

bool ConfigXML::NextAttribute()
{
    if (!mLoaded)
        return false;
    if (mAttributeRestart)
    {
        mAttributeCursor = pugi::xml_node(mNodeCursor).first_attribute().internal_object();
        mAttributeRestart = false;
    }
    else if (!mAttributeCursor)
        return false;
    else
        mAttributeCursor = pugi::xml_attribute(mAttributeCursor).next_attribute().internal_object();
    return mAttributeCursor != nullptr;
}

const char* ConfigXML::GetAttributeName() const
{
    if (!mLoaded)
        return nullptr;
    return pugi::xml_attribute(mAttributeCursor).name();
}

const char* ConfigXML::GetAttributeString() const
{
    if (!mLoaded)
        return nullptr;
    return pugi::xml_attribute(mAttributeCursor).value();
}

int ConfigXML::GetAttributeInt() const
{
    return mLoaded ? ToInt(pugi::xml_attribute(mAttributeCursor).value()) : 0;
}

bool ConfigXML::GetAttributeBool() const
{
    return mLoaded && ToInt(pugi::xml_attribute(mAttributeCursor).value()) != 0;
}

float ConfigXML::GetAttributeFloat() const
{
    return mLoaded ? ToFloat(pugi::xml_attribute(mAttributeCursor).value()) : 0.0f;
}

} // namespace EngineQ

std::unique_ptr<EngineQ::ConfigNull> CreateConfigWithFileSystem(const std::string& fileName,
                                                                EngineQ::FileSystemNull* fileSystem)
{
    if (!fileSystem)
        return std::make_unique<EngineQ::ConfigNull>(std::string(), GetFileSystem());
    const std::size_t length = fileName.size();
    if (length < 5 || fileName[length - 4] != '.')
        return std::make_unique<EngineQ::ConfigNull>(std::string(), fileSystem);
    const std::string extension = fileName.substr(fileName.rfind('.') + 1);
    if (extension == "xml" || extension == "XML")
        return std::make_unique<EngineQ::ConfigXML>(fileName, fileSystem);
    return std::make_unique<EngineQ::ConfigNull>(fileName, fileSystem);
}

std::unique_ptr<EngineQ::ConfigNull> CreateConfig(const std::string& fileName)
{
    return CreateConfigWithFileSystem(fileName, GetFileSystem());
}

std::unique_ptr<EngineQ::ConfigNull> CreateConfigFromBytes(const std::string& fileName, std::string_view bytes)
{
    EngineQ::FileSystemNull* fileSystem = GetFileSystem();
    const std::size_t length = fileName.size();
    if (fileSystem && length >= 5 && fileName[length - 4] == '.')
    {
        const std::string extension = fileName.substr(fileName.rfind('.') + 1);
        if (extension == "xml" || extension == "XML")
            return std::make_unique<EngineQ::ConfigXML>(fileName, fileSystem, bytes);
    }
    return CreateConfigWithFileSystem(fileName, fileSystem);
}
