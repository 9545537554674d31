/*
 * Parses a font descriptor into a FontData: a character map, a table of defines and an ordered
 * list of named layers, each holding one record per glyph code. Load runs the descriptor once.
 * HandleCommand takes one command list, finds its first word in a table of names and parameter
 * counts, then either changes the data itself or finds the named layer and sets its fields.
 * Failures go through Error, which reports to the host and returns false so handlers can return it
 * directly. AddImageLayer builds the one-layer data for a font made from a single picture.
 */
#include "framework/widgets/image_font_data.hpp"

#include "engine/helpers.hpp"
#include "framework/graphics/memory_image.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <numeric>

namespace Kest
{

// Each layer holds a record for every glyph code, indexed by code, so glyph lookups need no
// search.
FontLayer::FontLayer(FontData* owner) : mOwner(owner), mGlyphs(kGlyphCount) {}

// Decodes only the first character, for glyph indexing. Empty text, a lead byte starting no one-,
// two- or three-byte sequence, or a sequence cut short gives 0; later bytes are ignored. Example:
// "ab" gives 0x61, and C3 A9 gives 0xE9.
int Utf8ToCharCode(const std::string& text)
{
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(text[i])); };
    const int lead = byte(0);
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0 && text.size() >= 2)
        return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
    if ((lead & 0xF0) == 0xE0 && text.size() >= 3)
        return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    return 0;
}

FontData::FontData() : mCharMap(kGlyphCount)
{
    // Starts as the identity, so every code maps to itself until SetCharMap changes a byte entry.
    std::iota(mCharMap.begin(), mCharMap.end(), 0);
}

FontData::~FontData() = default;

bool FontData::Load(FontHost* host, const std::string& fileName)
{
    // A data object loads once: after a successful load, a further call returns false and changes
    // nothing. True only says the attempt ran; mLoaded records whether the descriptor parsed, and
    // a failed load leaves it false, so Load may be called again.
    if (mLoaded)
        return false;
    mHost = host;
    mCurrentCommand.clear();
    mErrorPrefix = "Font Descriptor Error in " + fileName + "\r\n";
    mFileName = fileName;
    mLoaded = LoadDescriptor(fileName);
    return true;
}

bool FontData::Error(const std::string& text)
{
    // The base parser records the error first; with no host nothing more happens.
    DescParser::Error(text);
    if (mHost == nullptr)
        return false;
    std::string message = mErrorPrefix + text;
    // The line and command text are added only while a command is being handled: the prefix, the
    // text, " on Line ", the number, two blank lines, then the command.
    if (!mCurrentCommand.empty())
    {
        char line[32];
        std::snprintf(line, sizeof line, "%d:\r\n\r\n", mCurrentLine);
        message += " on Line ";
        message += line;
        message += mCurrentCommand;
    }
    mHost->ReportFatalError(message);
    return false;
}

FontLayer* FontData::FindLayer(const std::string& name) const
{
    auto found = mLayerNames.find(StringToUpper(name));
    return found == mLayerNames.end() ? nullptr : found->second;
}

// out is null on every failure. A list gives false without a report; an unknown name reports
// "Undefined Layer".
bool FontData::GetLayer(const DataElement& value, FontLayer*& out)
{
    out = nullptr;
    if (value.mIsList)
        return false;
    out = FindLayer(static_cast<const SingleDataElement&>(value).mValue);
    if (out == nullptr)
        return Error("Undefined Layer");
    return true;
}

// A single element is one integer holding a packed colour. A list needs at least four numbers,
// read as 0..1 fractions of red, green, blue and alpha; a fifth must parse but is unused, and any
// after it are not read. Example: 1, 0.5, 0, 1 gives 255, 127, 0, 255, each product truncated.
bool FontData::GetColor(const DataElement& value, Color& out)
{
    if (!value.mIsList)
    {
        int packed = 0;
        if (!StringToInt(static_cast<const SingleDataElement&>(value).mValue, packed))
            return false;
        out = Color(static_cast<std::uint32_t>(packed));
        return true;
    }
    std::vector<std::string> texts;
    if (!GetStringList(value, texts) || texts.size() < 4)
        return false;
    std::array<double, 4> parts{};
    for (std::size_t i = 0; i < texts.size() && i < 5; ++i)
    {
        double number = 0.0;
        if (!StringToDouble(texts[i], number))
            return false;
        if (i < 4)
            parts[i] = number;
    }
    const auto channel = [](double fraction) { return static_cast<int>(fraction * 255.0); };
    out = Color(channel(parts[0]), channel(parts[1]), channel(parts[2]), channel(parts[3]));
    return true;
}

bool FontData::AddLayer(const std::string& name, std::unique_ptr<FontLayer> layer)
{
    const std::string key = StringToUpper(name);
    FontLayer* added = layer.get();
    mLayers.push_back(std::move(layer));
    // A taken name keeps meaning the earlier layer; the new one still takes part in layer selection.
    if (!mLayerNames.emplace(key, added).second)
        Error("Layer Already Exists");
    // True even after a duplicate name, so the command does not fail once the error is reported.
    return true;
}

// A null picture still gives a layer, keeping its default ascent and height. The layer takes the
// empty name and the data is marked loaded, so fonts over it build layers without a descriptor.
FontLayer& FontData::AddImageLayer(MemoryImage* image)
{
    auto layer = std::make_unique<FontLayer>(this);
    layer->mImage = image;
    if (image != nullptr)
    {
        layer->mAscent = image->GetHeight();
        layer->mDefaultHeight = image->GetHeight();
    }
    FontLayer& added = *layer;
    mLayers.push_back(std::move(layer));
    mLayerNames.emplace("", &added);
    mLoaded = true;
    return added;
}

namespace
{

constexpr int kAnyCount = -1;

enum class Command
{
    Define,
    CreateHorzSpanRectList,
    SetDefaultPointSize,
    SetCharMap,
    CreateLayer,
    CreateLayerFrom,
    LayerRequireTags,
    LayerExcludeTags,
    LayerPointRange,
    LayerSetPointSize,
    LayerSetHeight,
    LayerSetImage,
    LayerSetDrawMode,
    LayerSetColorMult,
    LayerSetColorAdd,
    LayerSetAscent,
    LayerSetAscentPadding,
    LayerSetLineSpacingOffset,
    LayerSetOffset,
    LayerSetCharWidths,
    LayerSetSpacing,
    LayerSetImageMap,
    LayerSetCharOffsets,
    LayerSetKerningPairs,
    LayerSetBaseOrder,
    LayerSetCharOrders,
};

// One entry per command: its descriptor word, matched without case, and how many items must follow
// that word.
struct CommandInfo
{
    const char* name;
    Command command;
    int parameters; // kAnyCount: any number
};

constexpr CommandInfo kCommands[] = {
    {"Define", Command::Define, 2},
    {"CreateHorzSpanRectList", Command::CreateHorzSpanRectList, 3},
    {"SetDefaultPointSize", Command::SetDefaultPointSize, 1},
    {"SetCharMap", Command::SetCharMap, 2},
    {"CreateLayer", Command::CreateLayer, 1},
    {"CreateLayerFrom", Command::CreateLayerFrom, 2},
    {"LayerRequireTags", Command::LayerRequireTags, 2},
    {"LayerExcludeTags", Command::LayerExcludeTags, 2},
    {"LayerPointRange", Command::LayerPointRange, 3},
    {"LayerSetPointSize", Command::LayerSetPointSize, 2},
    {"LayerSetHeight", Command::LayerSetHeight, 2},
    {"LayerSetImage", Command::LayerSetImage, 2},
    {"LayerSetDrawMode", Command::LayerSetDrawMode, 2},
    {"LayerSetColorMult", Command::LayerSetColorMult, 2},
    {"LayerSetColorAdd", Command::LayerSetColorAdd, 2},
    {"LayerSetAscent", Command::LayerSetAscent, 2},
    {"LayerSetAscentPadding", Command::LayerSetAscentPadding, 2},
    {"LayerSetLineSpacingOffset", Command::LayerSetLineSpacingOffset, 2},
    {"LayerSetOffset", Command::LayerSetOffset, 2},
    {"LayerSetCharWidths", Command::LayerSetCharWidths, 3},
    {"LayerSetSpacing", Command::LayerSetSpacing, 2},
    {"LayerSetImageMap", Command::LayerSetImageMap, 3},
    {"LayerSetCharOffsets", Command::LayerSetCharOffsets, 3},
    {"LayerSetKerningPairs", Command::LayerSetKerningPairs, kAnyCount},
    {"LayerSetBaseOrder", Command::LayerSetBaseOrder, 2},
    {"LayerSetCharOrders", Command::LayerSetCharOrders, kAnyCount},
};

// An integer written in place: no define lookup, no unquoting.
bool ImmediateInt(const DataElement& value, int& out)
{
    out = 0;
    return !value.mIsList && StringToInt(static_cast<const SingleDataElement&>(value).mValue, out);
}

// The layer field a "layer, integer" command sets.
int* IntField(FontLayer& layer, Command command)
{
    // Every other command gives null, which sends HandleCommand on to its second switch.
    switch (command)
    {
    case Command::LayerSetPointSize:
        return &layer.mPointSize;
    case Command::LayerSetHeight:
        return &layer.mHeight;
    case Command::LayerSetAscent:
        return &layer.mAscent;
    case Command::LayerSetAscentPadding:
        return &layer.mAscentPadding;
    case Command::LayerSetLineSpacingOffset:
        return &layer.mLineSpacingOffset;
    case Command::LayerSetSpacing:
        return &layer.mSpacing;
    case Command::LayerSetBaseOrder:
        return &layer.mBaseOrder;
    default:
        return nullptr;
    }
}

} // namespace

bool FontData::HandleCommand(ListDataElement& list)
{
    if (list.mItems.empty())
        return true;
    const std::string word = DataToString(*list.mItems.front());
    const CommandInfo* info = nullptr;
    for (const CommandInfo& candidate : kCommands)
    {
        // Both sides are upper-cased at each comparison, so command words ignore case.
        if (StringToUpper(candidate.name) == StringToUpper(word))
        {
            info = &candidate;
            break;
        }
    }
    if (info == nullptr)
        return Error("Unknown Command");
    const int count = static_cast<int>(list.mItems.size()) - 1;
    // Example: "LayerSetOffset layer list" has two items after the word and passes; a third fails.
    if (info->parameters != kAnyCount && count != info->parameters)
        return Error("Invalid Number of Parameters");

    // param(0) is the first item after the command word. The count check guarantees every index
    // used below, and the any-count commands return before using one.
    const auto param = [&](int i) -> const DataElement& { return *list.mItems[static_cast<std::size_t>(i) + 1]; };
    const auto wrongKind = [&] { return Error("Invalid Paramater Type"); };
    // Collecting commands do what they can, then fail for a wrong kind first, a length mismatch second.
    const auto decide = [&](bool allKindsRight, bool sizesMatch)
    {
        if (!allKindsRight)
            return wrongKind();
        if (!sizesMatch)
            return Error("List Size Mismatch");
        return true;
    };

    switch (info->command)
    {
    // Accepted with any parameters and ignored.
    case Command::LayerSetKerningPairs:
    case Command::LayerSetCharOrders:
        return true;

    case Command::Define:
    {
        const DataElement& name = param(0);
        // The name must be a single non-immediate word. A list value is expanded now, a single
        // value naming a define is copied from that define, and any other value is copied as
        // written, so defines resolve when defined, not when used.
        if (name.mIsList || IsImmediate(static_cast<const SingleDataElement&>(name).mValue))
            return wrongKind();
        const std::string& key = static_cast<const SingleDataElement&>(name).mValue;
        const DataElement& value = param(1);
        std::unique_ptr<DataElement> stored;
        if (value.mIsList)
        {
            auto expanded = std::make_unique<ListDataElement>();
            if (!ExpandList(static_cast<const ListDataElement&>(value), *expanded))
                return false;
            stored = std::move(expanded);
        }
        else if (const DataElement* define = FindDefine(static_cast<const SingleDataElement&>(value).mValue))
            stored = define->Duplicate();
        else
            stored = value.Duplicate();
        SetDefine(key, std::move(stored));
        return true;
    }

    // Makes a define with one rectangle per width, laid left to right from the rectangle's x at
    // its y and height; its width is not read. Example: rectangle 10, 20, 0, 16 with widths 5 and
    // 7 gives 10, 20, 5, 16 and 15, 20, 7, 16.
    case Command::CreateHorzSpanRectList:
    {
        std::vector<int> rect;
        std::vector<int> widths;
        const bool nameOk = !param(0).mIsList;
        const bool rectOk = GetIntList(param(1), rect) && rect.size() == 4;
        const bool widthsOk = GetIntList(param(2), widths);
        if (!nameOk || !rectOk || !widthsOk)
            return wrongKind();
        auto spans = std::make_unique<ListDataElement>();
        long long x = rect[0];
        for (int width : widths)
        {
            auto span = std::make_unique<ListDataElement>();
            for (long long number :
                 {x, static_cast<long long>(rect[1]), static_cast<long long>(width), static_cast<long long>(rect[3])})
                span->mItems.push_back(std::make_unique<SingleDataElement>(std::to_string(static_cast<int>(number))));
            spans->mItems.push_back(std::move(span));
            x += width;
        }
        SetDefine(static_cast<const SingleDataElement&>(param(0)).mValue, std::move(spans));
        return true;
    }

    case Command::SetDefaultPointSize:
        // wrongKind returns false, so the result is true only when the integer parsed.
        return ImmediateInt(param(0), mDefaultPointSize) || wrongKind();

    // Pairs the lists entry by entry up to the shorter one; each entry must be one byte, and the
    // map changes at that byte's value. Example: "a" to "b" sets entry 97 to 98. A longer entry is
    // skipped and marks the command wrong, but later pairs still apply.
    case Command::SetCharMap:
    {
        std::vector<std::string> from;
        std::vector<std::string> to;
        bool kindsRight = GetStringList(param(0), from);
        // The second list is read before kindsRight is tested, so it is read even when the first
        // failed.
        kindsRight = GetStringList(param(1), to) && kindsRight;
        for (std::size_t i = 0; i < from.size() && i < to.size(); ++i)
        {
            if (from[i].size() != 1 || to[i].size() != 1)
            {
                kindsRight = false;
                continue;
            }
            mCharMap[static_cast<unsigned char>(from[i][0])] = static_cast<unsigned char>(to[i][0]);
        }
        return decide(kindsRight, from.size() == to.size());
    }

    case Command::CreateLayer:
        if (param(0).mIsList)
            return wrongKind();
        return AddLayer(static_cast<const SingleDataElement&>(param(0)).mValue, std::make_unique<FontLayer>(this));

    case Command::CreateLayerFrom:
    {
        if (param(0).mIsList)
            return wrongKind();
        FontLayer* source = nullptr;
        if (!GetLayer(param(1), source))
            return wrongKind();
        return AddLayer(static_cast<const SingleDataElement&>(param(0)).mValue, std::make_unique<FontLayer>(*source));
    }

    default:
        break;
    }

    // Every other command names a layer first.
    FontLayer* layer = nullptr;
    // Every remaining command names a layer first; an unknown name ends the command here.
    if (!GetLayer(param(0), layer))
        return wrongKind();

    // The value must be an immediate integer, so a define cannot supply these fields.
    if (int* field = IntField(*layer, info->command))
    {
        int value = 0;
        if (!ImmediateInt(param(1), value))
            return wrongKind();
        *field = value;
        return true;
    }

    switch (info->command)
    {
    case Command::LayerRequireTags:
    case Command::LayerExcludeTags:
    {
        // Tags accumulate across commands, stored upper case to match the font's tags. Tags that
        // were read are appended before a failed list is reported.
        std::vector<std::string> tags;
        const bool ok = GetStringList(param(1), tags);
        auto& target = info->command == Command::LayerRequireTags ? layer->mRequiredTags : layer->mExcludedTags;
        for (const std::string& tag : tags)
            target.push_back(StringToUpper(tag));
        return decide(ok, true);
    }

    case Command::LayerPointRange:
    {
        int minimum = 0;
        int maximum = 0;
        if (!ImmediateInt(param(1), minimum) || !ImmediateInt(param(2), maximum))
            return wrongKind();
        // A maximum of -1 means no upper bound when layers are matched.
        layer->mMinPointSize = minimum;
        layer->mMaxPointSize = maximum;
        return true;
    }

    case Command::LayerSetImage:
    {
        std::string file;
        if (!GetString(param(1), file))
            return wrongKind();
        if (mHost == nullptr)
            return Error("Failed to Load Image");
        const std::string path = ResolvePath(file, GetFileDir(mFileName, false));
        bool isNew = false;
        SharedImageHandle handle = mHost->FindOrMakeSharedImage(path, "", &isNew);
        MemoryImage* image = handle.GetImage();
        if (image == nullptr)
            return Error("Failed to Load Image");
        // Only the load that first creates a shared image palettizes it, so layers sharing a
        // picture do not convert it again.
        if (isNew)
            image->Palettize();
        // Assignment takes only the entry: a picture the host holds privately is shared as well, not owned.
        layer->mImage = handle;
        layer->mImage.PrivateImage = handle.PrivateImage;
        return true;
    }

    case Command::LayerSetDrawMode:
    {
        int mode = 0;
        if (!ImmediateInt(param(1), mode) || (mode != 0 && mode != 1))
            return wrongKind();
        layer->mDrawMode = mode;
        return true;
    }

    case Command::LayerSetColorMult:
    case Command::LayerSetColorAdd:
    {
        Color color;
        if (!GetColor(param(1), color))
            return wrongKind();
        (info->command == Command::LayerSetColorMult ? layer->mColorMult : layer->mColorAdd) = color;
        return true;
    }

    case Command::LayerSetOffset:
    {
        std::vector<int> offset;
        if (!GetIntList(param(1), offset) || offset.size() != 2)
            return wrongKind();
        layer->mOffsetX = offset[0];
        layer->mOffsetY = offset[1];
        return true;
    }

    case Command::LayerSetCharWidths:
    {
        std::vector<std::string> chars;
        std::vector<int> widths;
        bool kindsRight = GetStringList(param(1), chars);
        kindsRight = GetIntList(param(2), widths) && kindsRight;
        // Pairs up to the shorter list; a length mismatch still applies them, then reports. An
        // entry that decodes to 0 sets glyph 0's width.
        for (std::size_t i = 0; i < chars.size() && i < widths.size(); ++i)
            layer->mGlyphs[static_cast<std::size_t>(Utf8ToCharCode(chars[i]))].mAdvanceWidth = widths[i];
        return decide(kindsRight, chars.size() == widths.size());
    }

    case Command::LayerSetImageMap:
    case Command::LayerSetCharOffsets:
    {
        const bool imageMap = info->command == Command::LayerSetImageMap;
        std::vector<std::string> chars;
        ListDataElement items;
        bool kindsRight = GetStringList(param(1), chars);
        kindsRight = GetList(param(2), items) && kindsRight;
        // A count mismatch stops before any glyph changes, reporting wrong kind if a list failed
        // to read, otherwise the mismatch.
        if (chars.size() != items.mItems.size())
            return decide(kindsRight, false);
        MemoryImage* image = layer->mImage.GetImage();
        // An image map needs the layer's image first, because each rectangle is checked against
        // its size.
        if (imageMap && image == nullptr)
            return Error("Layer image not set");
        const std::size_t numbers = imageMap ? 4 : 2;
        for (std::size_t i = 0; i < chars.size(); ++i)
        {
            std::vector<int> values;
            // An entry of the wrong length is skipped and makes the command report wrong kind at
            // the end.
            if (!GetIntList(*items.mItems[i], values) || values.size() != numbers)
            {
                kindsRight = false;
                continue;
            }
            CharData& glyph = layer->mGlyphs[static_cast<std::size_t>(Utf8ToCharCode(chars[i]))];
            if (!imageMap)
            {
                glyph.mOffsetX = values[0];
                glyph.mOffsetY = values[1];
                continue;
            }
            // The sums are in long long so large values cannot wrap past the check. Example: in a
            // 100-wide image, x 90 with width 10 fits and width 11 fails; that error ends the
            // command, keeping earlier entries.
            const long long right = static_cast<long long>(values[0]) + values[2];
            const long long bottom = static_cast<long long>(values[1]) + values[3];
            // Negative sizes are refused too: glyph strips are laid out from these sizes.
            if (values[0] < 0 || values[1] < 0 || values[2] < 0 || values[3] < 0 || right > image->GetWidth() ||
                bottom > image->GetHeight())
                return Error("Image rectangle out of bounds");
            glyph.mImageRect = Rect(values[0], values[1], values[2], values[3]);
        }
        if (imageMap)
        {
            // The default height is the tallest rectangle plus its y offset over all glyphs, so
            // offsets set by earlier commands count and later ones do not. Example: a 12-high
            // rectangle with y offset 3 gives 15.
            int tallest = 0;
            for (const CharData& glyph : layer->mGlyphs)
                tallest = std::max(tallest, glyph.mImageRect.mHeight + glyph.mOffsetY);
            layer->mDefaultHeight = tallest;
        }
        return decide(kindsRight, true);
    }

    default:
        // Reached by table commands that no case handles.
        return Error("Unknown Command");
    }
}

} // namespace Kest
