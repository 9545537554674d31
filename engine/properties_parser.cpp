/*
 * Reads a properties document through a new tokenizer on each call. ParseBuffer or ParseFile
 * creates the tokenizer, and DoParse walks the top-level elements, handing each Properties section
 * to ParsePropertiesElement. That method dispatches value elements to ParseSingleElement or
 * ParseStringArray and passes the converted values to the sink. Every reader returns false to stop
 * the whole chain, Fail keeps only the first message, and DoParse then folds in any tokenizer
 * error and drops the tokenizer. mHasFailed is never cleared, so every later call on a failed
 * parser returns false.
 */
#include "engine/properties_parser.hpp"

#include "engine/buffer.hpp"
#include "engine/xml_parser.hpp"

#include <cctype>

namespace Kest
{
namespace
{

// Upper case byte by byte, as the C library's toupper does in the "C" locale.
std::string UpperBytes(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A Boolean element's text, already upper-cased; false when it is none of the words.
bool ParseBooleanWord(const std::string& word, bool& value)
{
    // The whole text must equal a word: "Yes" becomes "YES" and matches, while "Y" or "YES " does
    // not.
    static const char* const kTrueWords[] = {"1", "YES", "ON", "TRUE"};
    static const char* const kFalseWords[] = {"0", "NO", "OFF", "FALSE"};
    for (const char* w : kTrueWords)
    {
        if (word == w)
        {
            value = true;
            return true;
        }
    }
    for (const char* w : kFalseWords)
    {
        if (word == w)
        {
            value = false;
            return true;
        }
    }
    return false;
}

} // namespace

PropertiesParser::PropertiesParser(PropertySink& application) : mApplication(application) {}

PropertiesParser::~PropertiesParser() = default;

bool PropertiesParser::ParseBuffer(const Buffer& buffer)
{
    // Each call gets its own tokenizer, so nothing from an earlier parse carries over; DoParse
    // destroys it again at the end.
    mXMLParser = std::make_unique<XMLParser>();
    mXMLParser->SetSourceWide(buffer.UTF8ToWString());
    return DoParse();
}

bool PropertiesParser::ParseFile(const std::string& fileName)
{
    mXMLParser = std::make_unique<XMLParser>();
    mXMLParser->OpenFile(fileName);
    return DoParse();
}

void PropertiesParser::Fail(const std::string& message)
{
    // Later failures, including a tokenizer error that DoParse folds in after a section already
    // failed, are dropped so the message names the first cause.
    if (mHasFailed)
        return;
    mHasFailed = true;
    mErrorText = message;
    if (mXMLParser)
    {
        if (mXMLParser->GetLineNumber() > 0)
            mErrorText += FormatString(" on Line %d", mXMLParser->GetLineNumber());
        const std::string source = mXMLParser->GetSourceName();
        if (!source.empty())
            mErrorText += FormatString(" in File '%s'", source.c_str());
    }
}

bool PropertiesParser::DoParse()
{
    // A failed open has already set the tokenizer's error; it is recorded below.
    if (!mXMLParser->HasError())
    {
        XMLElement element;
        bool stop = false;
        // Several Properties sections may follow one another; each is read in turn until one fails
        // or the input ends.
        while (!stop && mXMLParser->ReadNextElement(element))
        {
            switch (element.mKind)
            {
            case XMLElementKind::Start:
                if (element.mValue == "Properties")
                {
                    // ParsePropertiesElement returns true only at its own end tag, so false means
                    // either a recorded failure or input that ran out.
                    stop = !ParsePropertiesElement();
                    // The inner readers stop quietly at the end of the input; a section that never closed
                    // means the file was cut short, which must not read as a clean load.
                    if (stop && !mHasFailed && !mXMLParser->HasError())
                        Fail("Unexpected End of File");
                }
                else
                {
                    Fail("Invalid Section '" + element.mValue + "'");
                    stop = true;
                }
                break;
            case XMLElementKind::Text:
                Fail("Element Not Expected '" + element.mValue + "'");
                stop = true;
                break;
            default:
                break; // declarations, stray end tags
            }
        }
    }
    // This goes through Fail, so a tokenizer error counts only when no earlier failure was
    // recorded.
    if (mXMLParser->HasError())
        Fail(mXMLParser->GetErrorMessage());
    mXMLParser.reset();
    return !mHasFailed;
}

bool PropertiesParser::ParsePropertiesElement()
{
    XMLElement element;
    while (mXMLParser->ReadNextElement(element))
    {
        switch (element.mKind)
        {
        case XMLElementKind::Start:
        {
            const std::string& name = element.mValue;
            // A missing id attribute gives an empty id, which still reaches the sink.
            const auto idIt = element.mAttributes.find("id");
            const std::string id = idIt == element.mAttributes.end() ? std::string() : idIt->second;

            if (name == "StringArray")
            {
                std::vector<std::string> list;
                // A failed array stores nothing, since the list reaches the sink only after its
                // end tag is read.
                if (!ParseStringArray(list))
                    return false;
                mApplication.InsertPropertyStringVector(id, list);
                break;
            }
            // The element name is checked before its body is read, so an unknown element fails at
            // its start tag.
            if (name != "String" && name != "Boolean" && name != "Integer" && name != "Double")
            {
                Fail("Invalid Section '" + name + "'");
                return false;
            }

            std::string text;
            if (!ParseSingleElement(text))
                return false;
            if (name == "String")
                mApplication.SetPropertyString(id, StringToWString(text));
            else if (name == "Boolean")
            {
                // The text is upper-cased before matching, so the message shows the upper-cased
                // word and not the text as written.
                const std::string word = UpperBytes(text);
                bool value = false;
                if (!ParseBooleanWord(word, value))
                {
                    Fail("Invalid Boolean Value: '" + word + "'");
                    return false;
                }
                mApplication.SetPropertyBool(id, value);
            }
            else if (name == "Integer")
            {
                int value = 0;
                if (!StringToInt(text, value))
                {
                    Fail("Invalid Integer Value: '" + text + "'");
                    return false;
                }
                mApplication.SetPropertyInt(id, value);
            }
            else
            {
                double value = 0.0;
                if (!StringToDouble(text, value))
                {
                    Fail("Invalid Double Value: '" + text + "'");
                    return false;
                }
                mApplication.SetPropertyDouble(id, value);
            }
            break;
        }
        case XMLElementKind::End:
            return true; // the tokenizer checked that it closes Properties
        case XMLElementKind::Text:
            Fail("Element Not Expected '" + element.mValue + "'");
            return false;
        default:
            break;
        }
    }
    return false;
}

bool PropertiesParser::ParseSingleElement(std::string& text)
{
    // An element with no text yields an empty string; when several text pieces arrive, each
    // assignment replaces the one before, so only the last is kept.
    text.clear();
    XMLElement element;
    while (mXMLParser->ReadNextElement(element))
    {
        switch (element.mKind)
        {
        case XMLElementKind::End:
            return true;
        case XMLElementKind::Text:
            text = element.mValue;
            break;
        case XMLElementKind::Start:
            Fail("Unexpected Section: '" + element.mValue + "'");
            return false;
        default:
            break;
        }
    }
    // The input ran out before the end tag; no failure is recorded here, and DoParse turns this
    // into "Unexpected End of File".
    return false;
}

bool PropertiesParser::ParseStringArray(std::vector<std::string>& list)
{
    list.clear();
    XMLElement element;
    while (mXMLParser->ReadNextElement(element))
    {
        switch (element.mKind)
        {
        case XMLElementKind::Start:
        {
            if (element.mValue != "String")
            {
                Fail("Invalid Section '" + element.mValue + "'");
                return false;
            }
            std::string text;
            if (!ParseSingleElement(text))
                return false;
            list.push_back(text);
            break;
        }
        case XMLElementKind::Text:
            Fail("Element Not Expected '" + element.mValue + "'");
            return false;
        // This is the StringArray's end tag; its name is not compared here.
        case XMLElementKind::End:
            return true;
        default:
            break;
        }
    }
    // As in ParseSingleElement, the input ran out, and DoParse reports the cut.
    return false;
}

} // namespace Kest
