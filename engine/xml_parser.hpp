#pragma once
// Kest::XMLParser: a small streaming XML tokenizer. It reads one character at a time, from a file through
// the pack-aware wrappers (with byte-order-mark detection) or from a wide text in memory, and hands out one
// record per call: a start tag with its attributes, an end tag, a run of text or a processing instruction.
// Comments are read and skipped. Self-closing tags are split into a start and an end record by pushing
// "</name>" back into the input. The parser stops at the first error; its state is not repaired after it.
//
// Not a validating parser: only tag nesting is checked. Text is trimmed, inner runs of white space become
// one blank, and a double-quoted run keeps "<" and ">" (and its quotes) as plain text.

#include "engine/helpers.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PakFileHandle;

namespace Kest
{

enum class XMLElementKind : int
{
    None = 0,
    Start = 1,
    End = 2,
    Text = 3,
    Instruction = 4,
    Comment = 5,
};

struct XMLElement
{
    XMLElementKind mKind = XMLElementKind::None;
    // Open-element path ("Properties/StringArray") when reading of this record began: a start tag's
    // parent path, or for an end tag the path that still includes the element being closed.
    std::string mSection;
    // Element name, text, or instruction target ("!--" for comments). One byte per character: the low
    // 8 bits of what was read.
    std::string mValue;
    // Body of an instruction or comment (low 8 bits per character).
    std::string mInstruction;
    std::map<std::string, std::string> mAttributes;
    // Names of mAttributes in reading order; a name appears again when its value was replaced.
    std::vector<std::string> mAttributeOrder;
};

class XMLParser
{
public:
    // Values of SetEncoding.
    static constexpr int kEncodingASCII = 0;
    static constexpr int kEncodingUTF8 = 1;
    static constexpr int kEncodingUTF16 = 2; // byte order from the mark, little-endian without one
    static constexpr int kEncodingUTF16LE = 3;
    static constexpr int kEncodingUTF16BE = 4;

    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Opens the file through PakFOpen. Unless SetEncoding chose one, FF FE / FE FF select UTF-16 and
    // EF BB BF selects UTF-8; anything else is read byte by byte. On failure the error is
    // "Unable to open file " + name and the line number 0.
    bool OpenFile(const std::string& fileName);
    // Reads from the text instead of a file; ends when the text is used up.
    void SetSourceWide(const WString& text);
    // Each byte becomes one character.
    void SetSourceText(const std::string& text);
    // One of the kEncoding values, before OpenFile; other values change nothing.
    void SetEncoding(int kind);

    // False at the end of the input or on an error (HasError tells which).
    bool ReadNextElement(XMLElement& element);

    [[nodiscard]] bool HasError() const { return mHasError; }
    [[nodiscard]] int GetLineNumber() const { return mLineNumber; }
    [[nodiscard]] std::string GetErrorMessage() const { return mErrorText; }
    // The open file's name; empty for text sources.
    [[nodiscard]] std::string GetSourceName() const { return mFileName; }
    void SetError(const std::string& text);
    // Path empty, line 1, error cleared, byte-order state back to the start of a source.
    void Reset();

    // Inserts or replaces the attribute; every name but "/" is also appended to the reading order.
    static void AddElementAttribute(XMLElement& element, const std::string& name, const std::string& value);

private:
    enum class Reader
    {
        ASCII,
        UTF8,
        UTF16ByMark,
        UTF16LE,
        UTF16BE,
    };
    enum class ReadResult
    {
        Char,
        End,
        Invalid, // a byte sequence the reader's encoding does not allow
    };

    ReadResult NextChar(std::uint16_t& ch);
    ReadResult ReadUTF8(std::uint16_t& ch);
    ReadResult ReadUTF16(std::uint16_t& ch);
    // One 16-bit unit in the reader's byte order; false when fewer than two bytes are left.
    bool ReadUnit(std::uint16_t& unit);
    bool ReadByte(std::uint8_t& byte);
    void CloseFile();

    std::string mFileName;
    std::string mErrorText;
    int mLineNumber = 0;
    PakFileHandle* mFile = nullptr; // owned; closed by the destructor or the next OpenFile
    bool mHasError = false;
    // Read from the back: a text source is stored reversed, and characters pushed back go on top.
    std::vector<std::uint16_t> mPushBack;
    std::string mSection; // open elements joined by "/"
    Reader mReader = Reader::UTF8;
    bool mEncodingChosen = false;
    bool mFirstChar = false; // no character read yet from the file: a byte-order mark may come
    bool mBigEndian = false; // set by a UTF-16 mark FE FF
};

} // namespace Kest
