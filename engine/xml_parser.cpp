/*
 * Turns a byte stream into XML records, one per call. OpenFile or SetSourceWide picks the input.
 * NextChar serves the push-back stack first and otherwise decodes the open file with the reader
 * chosen by mark or by SetEncoding. ReadNextElement runs a per-character state machine over those
 * characters and keeps the open-element path in mSection across calls. It pushes characters back
 * to hand a "<" or a synthetic end tag to the next call. Errors go through SetError and make
 * ReadNextElement return false; Reset prepares the per-source state before reading starts.
 */
#include "engine/xml_parser.hpp"

#include "engine/pak_wrappers.hpp"

#include <cstdio>
#include <cwctype>

namespace Kest
{
namespace
{

// Tab, line feed, vertical tab, form feed, carriage return and blank, judged on the whole 16-bit value.
bool IsXMLSpace(std::uint16_t ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

char LowByte(std::uint16_t ch)
{
    // Keeps only the low byte, so U+00E9 stays 0xE9 while U+4E2D becomes 0x2D, the byte of '-'.
    return static_cast<char>(ch & 0xFF);
}

bool EndsWith(const std::string& text, char last)
{
    return !text.empty() && text.back() == last;
}

} // namespace

XMLParser::XMLParser() = default;

XMLParser::~XMLParser()
{
    CloseFile();
}

void XMLParser::CloseFile()
{
    if (mFile)
        PakFClose(mFile);
    mFile = nullptr;
}

bool XMLParser::OpenFile(const std::string& fileName)
{
    // Closing first keeps one handle at a time; the push-back stack is emptied so characters left
    // by an earlier source, such as a synthetic end tag, are not read ahead of this file.
    CloseFile();
    mPushBack.clear();
    mFileName.clear();
    mFile = PakFOpen(fileName.c_str(), "r");
    if (!mFile)
    {
        mLineNumber = 0;
        mHasError = true;
        mErrorText = "Unable to open file " + fileName;
        return false;
    }

    // Once SetEncoding has chosen, detection is skipped for this and every later file, and the
    // chosen reader stays.
    if (!mEncodingChosen)
    {
        PakFSeek(mFile, 0, SEEK_END);
        // The size comes from seeking to the end; a file under two bytes has no room for a mark
        // and is read as ASCII.
        const int size = PakFTell(mFile);
        PakFSeek(mFile, 0, SEEK_SET);

        mReader = Reader::ASCII;
        if (size >= 2)
        {
            const int b0 = PakFGetC(mFile);
            const int b1 = PakFGetC(mFile);
            // Both UTF-16 marks choose the same reader; ReadUTF16 settles the byte order from the
            // first unit, read little-endian: FF FE gives 0xFEFF and stays little-endian, FE FF
            // gives 0xFFFE and switches to big-endian.
            if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
                mReader = Reader::UTF16ByMark;
            else if (size >= 3 && b0 == 0xEF && b1 == 0xBB && PakFGetC(mFile) == 0xBF)
                mReader = Reader::UTF8;
        }
        // Back to the first byte so the readers see the mark again (each knows how to skip it). A seek
        // rather than three push-backs: the C library promises only one pushed-back character.
        PakFSeek(mFile, 0, SEEK_SET);
    }

    mFileName = fileName;
    Reset();
    return true;
}

void XMLParser::SetSourceWide(const WString& text)
{
    // A text source replaces a file: reading ends with the text, and messages name no file.
    CloseFile();
    mFileName.clear();
    Reset();
    // Stored reversed so NextChar pops it in order: "ab" becomes {'b', 'a'} and 'a' comes off the
    // back first. With the file closed, reading ends when the stack is empty.
    mPushBack.assign(text.rbegin(), text.rend());
}

void XMLParser::SetSourceText(const std::string& text)
{
    SetSourceWide(StringToWString(text));
}

void XMLParser::SetEncoding(int kind)
{
    switch (kind)
    {
    case kEncodingASCII:
        mReader = Reader::ASCII;
        break;
    case kEncodingUTF8:
        mReader = Reader::UTF8;
        break;
    case kEncodingUTF16:
        mReader = Reader::UTF16ByMark;
        break;
    case kEncodingUTF16LE:
        mReader = Reader::UTF16LE;
        break;
    case kEncodingUTF16BE:
        mReader = Reader::UTF16BE;
        break;
    default:
        // An unknown kind returns before mEncodingChosen is set, so OpenFile still detects the
        // encoding.
        return;
    }
    mEncodingChosen = true;
}

void XMLParser::SetError(const std::string& text)
{
    // Only records the error; callers that stop on it return false themselves.
    mHasError = true;
    mErrorText = text;
}

void XMLParser::Reset()
{
    // Source, push-back stack and reader choice are left alone, so OpenFile can call this after
    // detecting the encoding without losing it.
    mSection.clear();
    mLineNumber = 1;
    mHasError = false;
    mErrorText.clear();
    mFirstChar = true;
    mBigEndian = false;
}

void XMLParser::AddElementAttribute(XMLElement& element, const std::string& name, const std::string& value)
{
    // Map assignment replaces an earlier value under the same name; "/" is stored in the map but
    // kept out of the order.
    element.mAttributes[name] = value;
    if (name != "/")
        element.mAttributeOrder.push_back(name);
}

bool XMLParser::ReadByte(std::uint8_t& byte)
{
    // End of file and a failed read both give false.
    return PakFRead(&byte, 1, 1, mFile) == 1;
}

XMLParser::ReadResult XMLParser::NextChar(std::uint16_t& ch)
{
    // Pushed characters come before the file, so a "<" handed back by a text record or a synthetic
    // "</name>" is read next.
    if (!mPushBack.empty())
    {
        ch = mPushBack.back();
        mPushBack.pop_back();
        return ReadResult::Char;
    }
    // A text source has no file: reading ends when the stack is empty.
    if (!mFile)
        return ReadResult::End;

    switch (mReader)
    {
    // One byte per character; no mark is skipped here.
    case Reader::ASCII:
    {
        std::uint8_t byte = 0;
        if (!ReadByte(byte))
            return ReadResult::End;
        ch = byte;
        return ReadResult::Char;
    }
    case Reader::UTF8:
        return ReadUTF8(ch);
    case Reader::UTF16ByMark:
    case Reader::UTF16LE:
    case Reader::UTF16BE:
        return ReadUTF16(ch);
    }
    // Reached only for a value outside the enumerators.
    return ReadResult::End;
}

XMLParser::ReadResult XMLParser::ReadUTF8(std::uint16_t& ch)
{
    for (;;)
    {
        std::uint8_t lead = 0;
        if (!ReadByte(lead))
            return ReadResult::End;

        std::uint32_t code = lead;
        if (lead >= 0x80)
        {
            // 0x80..0xBF can only continue a sequence, and 0xFC..0xFF would start six-byte or
            // undefined forms; both are refused.
            if (lead < 0xC0 || lead >= 0xFC)
                return ReadResult::Invalid;
            // Sequence length, the lead's payload, and the bits of the first continuation byte that must
            // not all be zero when the lead's payload is zero (else the form is overlong).
            int length = 0;
            std::uint8_t overlongMask = 0;
            if (lead < 0xE0)
            {
                // 0xC0 and 0xC1 could only encode values below 0x80, always overlong.
                if (lead < 0xC2)
                    return ReadResult::Invalid;
                length = 2;
                code = lead & 0x1F;
            }
            else if (lead < 0xF0)
            {
                length = 3;
                code = lead & 0x0F;
                // After E0 the first continuation must be A0..BF: E0 A0 80 passes (0xA0 & 0x20 is
                // set) and builds 0x800, while E0 9F BF is refused as an overlong form of 0x7FF.
                overlongMask = 0x20;
            }
            else if (lead < 0xF8)
            {
                length = 4;
                code = lead & 0x07;
                // After F0 the first continuation must be 90 or above: 0x8F & 0x30 is 0 and is
                // refused, while F0 90 80 80 gives 0x10000.
                overlongMask = 0x30;
            }
            else
            {
                length = 5;
                code = lead & 0x03;
                overlongMask = 0x38;
            }
            for (int i = 1; i < length; ++i)
            {
                std::uint8_t next = 0;
                // A short or broken sequence is Invalid, not End; the offending byte has already
                // been consumed.
                if (!ReadByte(next) || (next & 0xC0) != 0x80)
                    return ReadResult::Invalid;
                if (i == 1 && overlongMask != 0 && code == 0 && (next & overlongMask) == 0)
                    return ReadResult::Invalid;
                code = (code << 6) | (next & 0x3F);
            }
        }
        // Surrogate values and U+FFFE/U+FFFF are refused whatever form encoded them.
        if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
            return ReadResult::Invalid;

        // Only the first decoded character may be a mark: any first character clears the flag, so
        // a later U+FEFF is kept as text.
        const bool first = mFirstChar;
        mFirstChar = false;
        if (first && code == 0xFEFF)
            continue;
        // Characters beyond the 16-bit range keep their low 16 bits.
        ch = static_cast<std::uint16_t>(code & 0xFFFF);
        return ReadResult::Char;
    }
}

bool XMLParser::ReadUnit(std::uint16_t& unit)
{
    std::uint8_t bytes[2] = {0, 0};
    // If only one byte is left it is consumed and the unit is lost, which the caller reports as
    // End.
    if (!ReadByte(bytes[0]) || !ReadByte(bytes[1]))
        return false;
    const bool bigEndian = mReader == Reader::UTF16BE || (mReader == Reader::UTF16ByMark && mBigEndian);
    // Bytes 41 00 give 0x0041 little-endian and 0x4100 big-endian.
    unit = bigEndian ? static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1])
                     : static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

XMLParser::ReadResult XMLParser::ReadUTF16(std::uint16_t& ch)
{
    for (;;)
    {
        std::uint16_t unit = 0;
        if (!ReadUnit(unit))
            return ReadResult::End;

        // Only the first unit of a by-mark source is examined; the flag clears whatever that unit
        // is, and a mark is consumed rather than returned.
        if (mReader == Reader::UTF16ByMark && mFirstChar)
        {
            mFirstChar = false;
            if (unit == 0xFEFF)
                continue;
            if (unit == 0xFFFE)
            {
                mBigEndian = true;
                continue;
            }
        }

        if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            // A broken pair is damaged input, not the end of the document: stopping quietly here would let
            // a truncated parse pass as a complete one.
            std::uint16_t low = 0;
            if (!ReadUnit(low) || low < 0xDC00 || low > 0xDFFF)
                return ReadResult::Invalid;
            // D83D DE00 gives 0x10000 + ((0x3D << 10) | 0x200) = 0x1F600, handed out as 0xF600, as
            // the UTF-8 reader does for values above 0xFFFF.
            const std::uint32_t code = 0x10000 + ((static_cast<std::uint32_t>(unit - 0xD800) << 10) | (low - 0xDC00));
            ch = static_cast<std::uint16_t>(code & 0xFFFF);
            return ReadResult::Char;
        }
        // Other units pass through unchanged, U+FFFE and U+FFFF included.
        ch = unit;
        return ReadResult::Char;
    }
}

// Returns true with one start, end, text or instruction record; a finished comment is discarded
// and the outer loop reads the next record instead.
bool XMLParser::ReadNextElement(XMLElement& element)
{
    using Kind = XMLElementKind;

    for (;;) // once per record; a comment starts the next one
    {
        element.mKind = Kind::None;
        // Captured before the tag is read, so a start tag carries its parent path and an end tag
        // the path still including it.
        element.mSection = mSection;
        element.mValue.clear();
        element.mInstruction.clear();
        element.mAttributes.clear();
        element.mAttributeOrder.clear();

        // White space is only noted here and written at the next ordinary character, so trailing
        // white space never lands in a name, text or attribute.
        bool pendingSpace = false;
        bool inQuote = false;
        bool quoteClosed = false; // a quoted attribute value ended, even an empty one
        // Set at the first white space after a tag name; from then on characters build attributes,
        // never the name.
        bool inAttributes = false;
        bool inValue = false;
        WString attrName;
        WString attrValue;
        // Tells finishStartTag to look for a "/" at the end of the last stored value.
        bool attributeRead = false;
        std::string lastAttrName; // the stored (decoded, narrow) name

        auto completeAttribute = [&]()
        {
            // Names and values are entity-decoded, then narrowed.
            const std::string name = WStringToString(XMLDecodeW(attrName));
            AddElementAttribute(element, name, WStringToString(XMLDecodeW(attrValue)));
            lastAttrName = name;
            attributeRead = true;
            attrName.clear();
            attrValue.clear();
        };

        // The ">" of a start tag: settle the last attribute and whether the tag closes itself.
        auto finishStartTag = [&]()
        {
            quoteClosed = false;
            bool selfClosing = false;
            // A "/" standing alone after white space is collected as an attribute name; it stays
            // in attrName and is stored at the end of the record.
            if (attrName == L"/")
                selfClosing = true; // "<name />" or "<name a="1" />"; the "/" is stored as a pseudo-attribute below
            else
            {
                if (!attrName.empty())
                    completeAttribute();
                if (attributeRead)
                {
                    // <img src="x.png"/> collects the value "x.png/": it is stored, seen to end in
                    // "/", stored again as "x.png", and the tag closes itself. The second store
                    // appends the name to the order once more.
                    std::string& stored = element.mAttributes[lastAttrName];
                    if (EndsWith(stored, '/'))
                    {
                        std::string value = XMLDecode(stored.substr(0, stored.size() - 1));
                        AddElementAttribute(element, lastAttrName, value);
                        selfClosing = true;
                    }
                }
                else if (EndsWith(element.mValue, '/'))
                {
                    element.mValue.pop_back();
                    selfClosing = true;
                }
            }
            if (selfClosing)
            {
                // Pushed in reverse so it reads in order; the next call yields an end record for
                // the name just added to mSection.
                const std::string closing = "</" + element.mValue + ">";
                for (auto it = closing.rbegin(); it != closing.rend(); ++it)
                    mPushBack.push_back(static_cast<unsigned char>(*it));
            }
            // The path grows for self-closing tags too, so the pushed end tag finds its match.
            if (!mSection.empty())
                mSection += '/';
            mSection += element.mValue;
        };

        // The ">" of an end tag: it must close the innermost open element.
        auto finishEndTag = [&]() -> bool
        {
            // For "Properties/StringArray" the innermost name is "StringArray", and a match leaves
            // "Properties"; for a single "Root" the erase starts at 0 and empties the path.
            const std::size_t slash = mSection.rfind('/');
            const std::string innermost = slash == std::string::npos ? mSection : mSection.substr(slash + 1);
            if (mSection.empty())
            {
                SetError("Unexpected End");
                return false;
            }
            if (element.mValue != innermost)
            {
                SetError("End '" + element.mValue + "' Doesn't Match Start '" + innermost + "'");
                return false;
            }
            mSection.erase(slash == std::string::npos ? 0 : slash);
            return true;
        };

        bool complete = false;
        while (!complete)
        {
            std::uint16_t ch = 0;
            const ReadResult result = NextChar(ch);
            if (result != ReadResult::Char)
            {
                if (result == ReadResult::Invalid)
                    SetError("Illegal Character");
                // A record already begun turns any stop into "Unexpected End of File", replacing
                // "Illegal Character". A file ending in white space after its last tag ends
                // cleanly; one ending in other text does not.
                if (element.mKind != Kind::None)
                    SetError("Unexpected End of File");
                return false;
            }
            // Every newline counts, inside comments, quotes and instructions too.
            if (ch == '\n')
                ++mLineNumber;

            // Comment mode begins only at white space after "<!--" (see below). "<!-- hi -->"
            // collects "hi -->" here and keeps "hi "; the name stays "!--".
            if (element.mKind == Kind::Comment)
            {
                std::string& body = element.mInstruction;
                body += LowByte(ch);
                if (ch == '>' && body.size() >= 3 && body[body.size() - 2] == '-' && body[body.size() - 3] == '-')
                {
                    body.resize(body.size() - 3);
                    complete = true;
                }
                continue;
            }

            if (element.mKind == Kind::Instruction)
            {
                // Characters before the first white space build the target in mValue; that space
                // and everything after it go to mInstruction. "<?xml version="1.0"?>" gives the
                // target "xml" and the body " version="1.0"", leading blank kept.
                std::string& target = element.mInstruction.empty() && !std::iswspace(static_cast<wint_t>(ch))
                                          ? element.mValue
                                          : element.mInstruction;
                target += LowByte(ch);
                if (ch == '>' && target.size() >= 2 && target[target.size() - 2] == '?')
                {
                    target.resize(target.size() - 2);
                    complete = true;
                }
                continue;
            }

            if (ch == '"')
            {
                // In tags the quote itself is dropped; in text it falls through and is kept, and a
                // quote that opens a record makes it a text record.
                inQuote = !inQuote;
                if (!inQuote)
                    quoteClosed = true;
                if (element.mKind == Kind::Start || element.mKind == Kind::End)
                    continue;
            }
            else if (!inQuote)
            {
                if (ch == '<')
                {
                    // The "<" that ends a text is given back so the next call starts its tag with
                    // it; inside a tag that is already open it is an error.
                    if (element.mKind == Kind::Text)
                    {
                        mPushBack.push_back(ch);
                        complete = true;
                    }
                    else if (element.mKind == Kind::None)
                        element.mKind = Kind::Start;
                    else
                    {
                        SetError("Unexpected '<'");
                        return false;
                    }
                    continue;
                }
                if (ch == '>')
                {
                    // Outside a tag, an unquoted ">" is an error rather than text.
                    if (element.mKind == Kind::Start)
                        finishStartTag();
                    else if (element.mKind == Kind::End)
                    {
                        if (!finishEndTag())
                            return false;
                    }
                    else
                    {
                        SetError("Unexpected '>'");
                        return false;
                    }
                    complete = true;
                    continue;
                }
                // Only right after "<" and any white space: a "/" or "?" there chooses an end tag
                // or an instruction instead of becoming part of the name.
                if (element.mKind == Kind::Start && element.mValue.empty() && (ch == '/' || ch == '?'))
                {
                    element.mKind = ch == '/' ? Kind::End : Kind::Instruction;
                    continue;
                }
                if (IsXMLSpace(ch))
                {
                    // Nothing is pending before the first character of a name or text, so leading
                    // white space is dropped.
                    if (!element.mValue.empty())
                        pendingSpace = true;
                    if (element.mKind == Kind::Start && element.mValue == "!--")
                        element.mKind = Kind::Comment;
                    continue;
                }
                // The remaining control characters 0..8 and 14..31 are errors outside quotes;
                // inside quotes they pass as ordinary characters.
                if (ch <= 0x20)
                {
                    SetError("Illegal Character");
                    return false;
                }
            }

            // An ordinary character (every character inside double quotes is one).
            if (element.mKind == Kind::None)
                element.mKind = Kind::Text;

            if (element.mKind == Kind::Start)
            {
                // Trace of <a x="1" y=2>: the blank after "a" opens attributes; at "y" the pending
                // blank finds the value "1" and completes x; at ">" finishStartTag completes y
                // with "2".
                if (pendingSpace)
                {
                    if (!inAttributes)
                    {
                        inAttributes = true;
                        inValue = false;
                    }
                    else if ((inValue && (!attrValue.empty() || quoteClosed)) || (!inValue && ch != '='))
                    {
                        // A blank ends an attribute that has a value or a closed empty quote (x=""
                        // y), or a bare name followed by anything but "=" (checked y="1" stores
                        // checked as ""). Blanks around "=" in x = "1" end nothing.
                        completeAttribute();
                        inValue = false;
                    }
                    pendingSpace = false;
                }
                if (!inAttributes)
                    element.mValue += LowByte(ch);
                else if (ch == '=' && !inQuote)
                {
                    // A quoted "=" is part of the name or value, never a separator.
                    inValue = true;
                    // Cleared so a quote closed by an earlier attribute cannot complete this one
                    // early.
                    quoteClosed = false;
                }
                else if (inValue)
                    attrValue.push_back(static_cast<wchar_t>(ch));
                else
                    attrName.push_back(static_cast<wchar_t>(ch));
            }
            else
            {
                // End tags and text: white space inside collapses to one blank, none at either end.
                if (pendingSpace)
                {
                    // Text "  a \n b  " comes out as "a b".
                    element.mValue += ' ';
                    pendingSpace = false;
                }
                element.mValue += LowByte(ch);
            }
        }

        // Completes an attribute left open, including the "/" of "<name />", stored with an empty
        // value.
        if (!attrName.empty())
            completeAttribute();
        // Entities are decoded once the raw value is whole; comments are decoded too, though they
        // are then dropped.
        element.mValue = XMLDecode(element.mValue);
        // A comment restarts the loop with a fresh element, so callers never receive a Comment
        // record.
        if (element.mKind != Kind::Comment)
            return true;
    }
}

} // namespace Kest
