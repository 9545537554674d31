#pragma once
// The data behind an image font: named layers of glyph data built by the commands of a font descriptor
// file. One FontData is shared by an image font and all its copies (through std::shared_ptr); it is loaded
// once and read-only afterwards.
//
// Each failed command is reported once to the host (file, line and command text with it) and stops the
// load; the loaded flag then stays false and a font built on the data draws nothing. A layer created under a
// taken name is reported but does not stop the load.

#include "framework/display/shared_image.hpp"
#include "framework/raster/value_types.hpp"
#include "framework/widgets/descriptor_parser.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kest
{

class FontData;

// What font data needs of the application: error reports and the shared picture table.
class FontHost
{
public:
    virtual ~FontHost() = default;
    // One report per problem, with the whole message.
    virtual void ReportFatalError(const std::string& text) = 0;
    // The handle on the picture of that file, made and read on first use; *isNew is true for the one
    // caller that read it just now. A picture that cannot be read gives a handle without an image.
    virtual SharedImageHandle FindOrMakeSharedImage(const std::string& fileName, const std::string& variant,
                                                    bool* isNew) = 0;
};

// A font host over any application type with the two operations of the same names (the application
// class lives above this library, so it is named only where the host is made).
template <typename App> class AppFontHost : public FontHost
{
public:
    explicit AppFontHost(App* app) : mApp(app) {}
    void ReportFatalError(const std::string& text) override { mApp->ReportFatalError(text); }
    SharedImageHandle FindOrMakeSharedImage(const std::string& fileName, const std::string& variant,
                                            bool* isNew) override
    {
        return mApp->FindOrMakeSharedImage(fileName, variant, isNew);
    }

private:
    App* mApp; // not owned; outlives the host
};

// One glyph of a layer.
struct CharData
{
    Rect mImageRect;  // pixels of the layer image
    int mOffsetX = 0; // added to the pen position when drawn
    int mOffsetY = 0;
    int mAdvanceWidth = 0;
    int mOrder = 0; // no command sets it: a glyph's drawing order is its layer's base order
};

inline constexpr int kGlyphCount = 65536; // glyph tables are indexed by the 16-bit glyph code

struct FontLayer
{
    explicit FontLayer(FontData* owner);

    FontData* mOwner;                       // the creating data; outlives the layer
    std::vector<std::string> mRequiredTags; // upper case
    std::vector<std::string> mExcludedTags; // upper case
    std::vector<CharData> mGlyphs;          // kGlyphCount records
    Color mColorMult{255, 255, 255, 255};
    Color mColorAdd{0, 0, 0, 0};
    SharedImageHandle mImage;
    int mDrawMode = -1; // -1 leaves the drawing context's mode; 0 normal, 1 additive
    int mOffsetX = 0;
    int mOffsetY = 0;
    int mSpacing = 0;       // pixels between two characters, never scaled
    int mMinPointSize = -1; // -1: no lower limit
    int mMaxPointSize = -1; // -1: no upper limit
    int mPointSize = 0;     // size the glyphs were made for; 0: never scaled by point size
    int mAscent = 0;
    int mAscentPadding = 0;
    int mHeight = 0;        // 0: use the default height
    int mDefaultHeight = 0; // tallest glyph rectangle plus its offset, when the image map was set
    int mLineSpacingOffset = 0;
    int mBaseOrder = 0;
};

// Code of the character that begins a UTF-8 text; 0 for a text that begins no complete sequence.
[[nodiscard]] int Utf8ToCharCode(const std::string& text);

class FontData : public DescParser
{
public:
    FontData();
    ~FontData() override;

    // Loads the descriptor once (a second call does nothing and gives false). The outcome is the loaded
    // flag: the call itself gives true. host may be null: then nothing is reported and no image loads.
    bool Load(FontHost* host, const std::string& fileName);

    bool Error(const std::string& text) override;
    bool HandleCommand(ListDataElement& list) override;

    // The layer registered under the value's text (any case); "Undefined Layer" when there is none.
    bool GetLayer(const DataElement& value, FontLayer*& out);
    // A list of four fractions (each times 255) or a packed 0xAARRGGBB number.
    bool GetColor(const DataElement& value, Color& out);

    [[nodiscard]] bool IsLoaded() const { return mLoaded; }
    [[nodiscard]] int GetDefaultPointSize() const { return mDefaultPointSize; }
    [[nodiscard]] int MapChar(int code) const { return mCharMap[static_cast<unsigned>(code) & 0xFFFF]; }
    [[nodiscard]] const std::vector<std::unique_ptr<FontLayer>>& GetLayers() const { return mLayers; }
    [[nodiscard]] FontLayer* FindLayer(const std::string& name) const;
    [[nodiscard]] FontHost* GetHost() const { return mHost; }

    // A layer under the empty name whose image is the given one (not owned); for fonts made from a
    // picture rather than a descriptor. Marks the data loaded.
    FontLayer& AddImageLayer(MemoryImage* image);

private:
    bool AddLayer(const std::string& name, std::unique_ptr<FontLayer> layer);

    bool mLoaded = false;
    FontHost* mHost = nullptr; // not owned; outlives the data
    int mDefaultPointSize = 0;
    std::vector<int> mCharMap;                       // kGlyphCount entries: character code to glyph code
    std::vector<std::unique_ptr<FontLayer>> mLayers; // creation order: the order of selection and drawing
    std::map<std::string, FontLayer*> mLayerNames;   // upper-cased name to a layer of mLayers
    std::string mFileName;
    std::string mErrorPrefix;
};

} // namespace Kest
