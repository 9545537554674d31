/*
 * Exercises a Direct3D capability tester and the test image it draws into. The D3DTestImage cases
 * cover filling, comparing, colour-distance mismatch counting, stripe checks and copying from 16-
 * and 32-bit surfaces. The card-list cases write the refused and accepted list files before they
 * ask a tester about a card name. The whole-run cases use a fixture that injects platform faults,
 * a null display and a host with a settings key, then read back the record the tester stores. Run
 * forgets the shared settings store before each tester, so every run sees stored results the way a
 * new start of the application would.
 */
#include "framework/display/d3d_tester.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/directx_errors.hpp"
#include "platform/d3d7.hpp"
#include "platform/display.hpp"
#include "platform/settings.hpp"
#include "tests/support/test_files.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace
{

using Kest::D3DTester;
using Kest::D3DTestImage;

// Settings key that TestHost reports and Store() opens, so the tester and the helpers read and
// write one store.
constexpr const char* kAppKey = "Kest\\TesterTest";
// Key inside that store that holds the tester's record; deleting it forces a fresh run.
constexpr const char* kKey = "Test3D";

// --- D3DTestImage ----------------------------------------------------------------------------------------

TEST(D3DTestImage, CreateCopyAndCompare)
{
    // A zero width empties the whole image: the height of 5 is dropped as well, since both getters
    // report 0.
    D3DTestImage empty(0, 5);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);

    D3DTestImage image(3, 2);
    image.FillRect(0, 0, 3, 2, 0xFF112233);
    // Default-constructed, then assigned on the next line, so operator= must carry both the size
    // and the pixels across.
    D3DTestImage copy;
    copy = image;
    EXPECT_EQ(copy, image);
    // Changing one pixel of the copy must break equality, which shows the copy holds pixels of its
    // own.
    copy.FillRect(2, 1, 1, 1, 0xFF112234);
    EXPECT_FALSE(copy == image);
    D3DTestImage other(2, 3);
    other.FillRect(0, 0, 2, 3, 0xFF112233);
    EXPECT_FALSE(other == image); // same pixels, other shape

    // Clear leaves an image equal to a default-constructed one.
    image.Clear();
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image, D3DTestImage());
}

TEST(D3DTestImage, FillRectStaysInsideThePicture)
{
    D3DTestImage image(4, 4);
    image.FillRect(0, 0, 4, 4, 0);
    // Starts 2 pixels left of and above the picture, so only the 2 x 2 block at the origin gets 1.
    image.FillRect(-2, -2, 4, 4, 1);
    // Reaches far past the bottom-right corner; only pixel (3,3) lies inside.
    image.FillRect(3, 3, 10, 10, 2);
    // Starts right of the picture, so nothing is written.
    image.FillRect(10, 0, 5, 5, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Expected value for each pixel, following the three clipped fills over the background
            // of 0.
            const std::uint32_t expected = (x < 2 && y < 2) ? 1u : (x == 3 && y == 3) ? 2u : 0u;
            EXPECT_EQ(image.GetPixel(x, y), expected) << x << "," << y;
        }
}

// The distance is the sum of the squared differences of red, green and blue. A pixel is a mismatch
// only when that sum is above 768, and then every pixel of the uniform 10 x 10 fill counts, giving
// 100.
TEST(D3DTestImage, CountMismatchesUsesSquaredDistanceAbove768)
{
    struct Case
    {
        std::uint32_t pixel;
        int mismatches;
    };
    // Has no alpha byte; the second case shows that alpha plays no part in the comparison.
    const std::uint32_t expected = 0x7F007F;
    // Blue 0x90 - 0x7F = 17 gives 289, so 256 + 256 + 289 = 801 is above 768; green 27 alone gives
    // 729 and stays a match.
    const Case cases[] = {
        {0xFF7F007F, 0},   // exact
        {0x007F007F, 0},   // alpha is not compared
        {0xFF8F108F, 0},   // 16 on each channel: 768
        {0xFF8F1090, 100}, // 256 + 256 + 289
        {0xFF9B007F, 100}, // red 28: 784
        {0xFF7F1B7F, 0},   // green 27: 729
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.pixel);
        D3DTestImage image(10, 10);
        image.FillRect(0, 0, 10, 10, c.pixel);
        // Starts false, so the call itself must set it true for a fill of one colour.
        bool uniform = false;
        EXPECT_EQ(image.CountMismatches(expected, 10, 10, uniform), c.mismatches);
        EXPECT_TRUE(uniform);
    }
}

// Uniformity looks at all 32 bits inside the region, while mismatches ignore alpha. The region is
// measured from the origin, so pixels outside it play no part.
TEST(D3DTestImage, CountMismatchesReportsUniformityInAll32Bits)
{
    D3DTestImage image(20, 20);
    image.FillRect(0, 0, 20, 20, 0xFF7F007F);
    image.FillRect(9, 9, 1, 1, 0xFE7F007F);   // alpha only: no mismatch, but not uniform
    image.FillRect(15, 15, 5, 5, 0xFFFFFFFF); // outside the 10 x 10 region
    // Starts true, so the call itself must clear it.
    bool uniform = true;
    EXPECT_EQ(image.CountMismatches(0x7F007F, 10, 10, uniform), 0);
    EXPECT_FALSE(uniform);

    // The region is cut to the picture.
    D3DTestImage small(4, 4);
    small.FillRect(0, 0, 4, 4, 0xFF000000);
    // A 10 x 10 request on a 4 x 4 picture counts only its 16 pixels; black against white differs
    // by 3 * 255 * 255 per pixel, far above 768.
    EXPECT_EQ(small.CountMismatches(0xFFFFFF, 10, 10, uniform), 16);
    // The previous call left it false and this call brings it back to true, so each call sets it
    // and does not only clear it.
    EXPECT_TRUE(uniform);
}

// FillStripes makes even columns black and odd columns white. CountStripeMismatches(width, height,
// x, y) expects black on the region's first column and alternates from there, so the pattern
// follows columns of the region. Rows have no effect.
TEST(D3DTestImage, CountStripeMismatchesFollowsColumnsOfTheRegion)
{
    D3DTestImage image(64, 64);
    image.FillStripes();
    EXPECT_EQ(image.GetPixel(0, 5), 0xFF000000u);
    EXPECT_EQ(image.GetPixel(1, 5), 0xFFFFFFFFu);
    // 62 x 62 from the origin stays inside the 64 x 64 picture.
    EXPECT_EQ(image.CountStripeMismatches(62, 62, 0, 0), 0);
    // Starts on even column 2; row 3 does not change the expected colours.
    EXPECT_EQ(image.CountStripeMismatches(10, 10, 2, 3), 0);
    // Starting on an odd column makes every column the wrong colour.
    EXPECT_EQ(image.CountStripeMismatches(10, 10, 1, 0), 100);
    // Greys close to the stripes still count as right.
    image.FillRect(4, 0, 1, 64, 0xFF0F0F0F); // even column, 3 * 225 = 675
    // 3 * 16 * 16 = 768, exactly the limit, so it still matches.
    image.FillRect(6, 0, 1, 64, 0xFF101010); // 768
    // 3 * 17 * 17 = 867 is above 768, so each of the 62 rows in column 8 counts, which gives the
    // 62 below.
    image.FillRect(8, 0, 1, 64, 0xFF111111); // 867
    EXPECT_EQ(image.CountStripeMismatches(62, 62, 0, 0), 62);
    // Cut to the picture.
    EXPECT_EQ(image.CountStripeMismatches(100, 100, 60, 60), 0);
}

// One copy case: the surface layout, the raw pixel placed in the surface, and the ARGB value
// expected in the image.
struct CopyCase
{
    Platform::PixelLayout layout;
    std::uint32_t surfacePixel;
    std::uint32_t captured;
};

// Each channel's mask is shifted so its top bit lands on bit 7 of the 8-bit channel, the low bits
// stay zero, and alpha becomes 0xFF. For example, 565 0x8410 sets only the top bit of red, green
// and blue, so each becomes 0x80.
TEST(D3DTestImage, CopyFromMovesTheTopMaskBitToTheChannelTop)
{
    using Platform::PixelLayout;
    const CopyCase cases[] = {
        {PixelLayout::kRGB565, 0xF800, 0xFFF80000}, // a 5-bit red of 0x1F gives 0xF8
        {PixelLayout::kRGB565, 0x07E0, 0xFF00FC00},
        {PixelLayout::kRGB565, 0x001F, 0xFF0000F8},
        {PixelLayout::kRGB565, 0x8410, 0xFF808080},
        {PixelLayout::kRGB555, 0x7C00, 0xFFF80000},
        {PixelLayout::kRGB555, 0x03E0, 0xFF00F800},
        {PixelLayout::kRGB555, 0x801F, 0xFF0000F8}, // the unused top bit is not red
        {PixelLayout::kXRGB8888, 0xAB123456, 0xFF123456},
    };
    for (const CopyCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.surfacePixel);
        const Platform::PixelFormat format = Platform::PixelFormatFor(c.layout);
        // 2 bytes for the 16-bit layouts, 4 for XRGB8888.
        const int bytes = static_cast<int>(format.rgbBitCount / 8);
        // Rows are padded 6 bytes past their pixels, so a copy that ignored the pitch would read
        // from the wrong place.
        const int pitch = 3 * bytes + 6; // padded rows
        std::vector<std::uint8_t> memory(static_cast<std::size_t>(pitch) * 2, 0);
        // Row 1, column 2 holds the pixel; everything else is 0.
        std::memcpy(memory.data() + pitch + 2 * bytes, &c.surfacePixel, static_cast<std::size_t>(bytes));
        Platform::SurfaceDesc desc;
        desc.width = 3;
        desc.height = 2;
        desc.pitch = pitch;
        desc.pixelFormat = format;
        desc.surface = memory.data();

        D3DTestImage image(3, 2);
        // The caller picks the copy routine by pixel size.
        if (bytes == 2)
            image.CopyFrom16(desc);
        else
            image.CopyFrom32(desc);
        EXPECT_EQ(image.GetPixel(2, 1), c.captured);
        // Zero bytes come back as opaque black. This also shows that neither row 0 nor column 0
        // picked up the placed pixel.
        EXPECT_EQ(image.GetPixel(2, 0), 0xFF000000u);
        EXPECT_EQ(image.GetPixel(0, 1), 0xFF000000u);
    }
}

TEST(D3DTestImage, CopyFromASmallerSurfaceLeavesTheRest)
{
    std::uint32_t pixels[2] = {0x00FFFFFF, 0x00FFFFFF};
    Platform::SurfaceDesc desc;
    desc.width = 2;
    desc.height = 1;
    // 8 bytes hold exactly the two 4-byte pixels.
    desc.pitch = 8;
    desc.pixelFormat = Platform::PixelFormatFor(Platform::PixelLayout::kXRGB8888);
    desc.surface = pixels;
    D3DTestImage image(4, 4);
    // A marker value, so untouched pixels can be told apart from copied ones.
    image.FillRect(0, 0, 4, 4, 0x12345678);
    image.CopyFrom32(desc);
    // The zero alpha in the surface comes back as 0xFF.
    EXPECT_EQ(image.GetPixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.GetPixel(2, 0), 0x12345678u);
    EXPECT_EQ(image.GetPixel(0, 1), 0x12345678u);
}

// --- Card lists ------------------------------------------------------------------------------------------

TEST(D3DTester, IsCardSupportedByListsYearAndNames)
{
    struct Case
    {
        const char* refused;  // "vhwb.dat" contents; null: no file
        const char* accepted; // "vhw.dat" contents; null: no file
        int year;
        const char* description;
        bool supported;
    };
    // With no files, S3 Savage is refused for 2001 but accepted for 2002, while ATI Rage Pro
    // passes in 2001. A year of 0 falls back to names, where "ati" needs a following space. List
    // lines are trimmed, match case-insensitively as parts of the name, and blank lines match
    // nothing. A refused match wins; an accepted list that exists refuses what it does not match,
    // even when empty. Without a match the year decides.
    const Case cases[] = {
        {nullptr, nullptr, 2001, "S3 Savage", false},
        {nullptr, nullptr, 2001, "ATI Rage Pro", true},
        {nullptr, nullptr, 2002, "S3 Savage", true},
        {nullptr, nullptr, 0, "NVIDIA GeForce4 MX", true},
        {nullptr, nullptr, 0, "Mobility RADEON 9000", true},
        {nullptr, nullptr, 0, "Intel Corporation 82845G", false}, // "ati" without its space
        {nullptr, nullptr, 0, "Rage ati", false},
        {"  geforce \t\r\n", nullptr, 2005, "NVIDIA GeForce4 MX", false},
        {"\n\nsavage\n", nullptr, 2005, "NVIDIA GeForce4 MX", true}, // no match: the year decides
        {"kyro\n", "  radeon  \r\n\n", 1999, "Mobility Radeon 9000", true},
        {nullptr, "radeon\n", 2005, "NVIDIA GeForce4 MX", false}, // the accepted list is exclusive
        {nullptr, "", 2005, "NVIDIA GeForce4 MX", false},
        {"radeon\n", "radeon\n", 2005, "Radeon 9000", false}, // refused wins
        {"   \n\t\n", nullptr, 2001, "S3 Savage", false},     // blank lines match nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.description << " / " << (c.refused ? c.refused : "-") << " / "
                                        << (c.accepted ? c.accepted : "-") << " / " << c.year);
        // Both files sit in the working directory and outlast each case, so they are removed
        // before each case writes its own.
        std::remove("vhwb.dat");
        std::remove("vhw.dat");
        if (c.refused != nullptr)
            TestSupport::WriteFile("vhwb.dat", c.refused);
        if (c.accepted != nullptr)
            TestSupport::WriteFile("vhw.dat", c.accepted);
        D3DTester tester;
        tester.SetDriverYear(c.year);
        EXPECT_EQ(tester.IsCardSupported(c.description), c.supported);
    }
}

// ListHasMatch reports through its last argument whether the file opened, separately from whether
// a line matched.
TEST(D3DTester, ListHasMatchTellsWhetherTheFileOpened)
{
    bool opened = true;
    EXPECT_FALSE(D3DTester::ListHasMatch("vhw.dat", "anything", opened));
    EXPECT_FALSE(opened);
    // A line longer than the line buffer is read in pieces, each an entry of its own.
    TestSupport::WriteFile("vhw.dat", std::string(5000, 'x') + "\nmx\n");
    EXPECT_TRUE(D3DTester::ListHasMatch("vhw.dat", "GeForce4 MX", opened));
    EXPECT_TRUE(opened);
}

// --- Whole tests -----------------------------------------------------------------------------------------

// The application as the tester sees it: its settings key and its demo.
class TestHost : public Kest::DisplayHost
{
public:
    // This host does not track memory images.
    void AddMemoryImage(Kest::MemoryImage*) override {}
    void RemoveMemoryImage(Kest::MemoryImage*) override {}
    [[nodiscard]] std::string GetRegistryKey() const override { return mKey; }
    [[nodiscard]] bool IsPlayingDemo() const override { return mPlaying; }
    // Records each string the tester passes. During playback it replaces the string with the next
    // recorded one, in order, until they run out.
    void DemoPassString(std::string& text) override
    {
        mPassedStrings.push_back(text);
        if (mPlaying && mNextRecorded < mRecordedStrings.size())
            text = mRecordedStrings[mNextRecorded++];
    }
    // Same for the single flag: it is recorded, then overwritten with mRecordedByte during
    // playback.
    void DemoPassByte(bool& value) override
    {
        mPassedBytes.push_back(value);
        if (mPlaying)
            value = mRecordedByte;
    }

    // Tests clear this to run the tester without a settings key.
    std::string mKey = kAppKey;
    bool mPlaying = false;
    std::vector<std::string> mRecordedStrings;
    // Index of the next recorded string to hand back.
    std::size_t mNextRecorded = 0;
    bool mRecordedByte = false;
    // What the tester passed, in call order, so the demo order can be checked.
    std::vector<std::string> mPassedStrings;
    std::vector<bool> mPassedBytes;
};

// Field-for-field image of the stored record. The defaults equal Run's limits of 6 and 14 and the
// version 2 the tester writes, so a default record with this machine's adapter identity matches.
struct Record
{
    std::uint32_t version = 2;
    std::uint32_t minVidMemory = 6;
    std::uint32_t recVidMemory = 14;
    std::array<std::uint8_t, 16> guid{};
    std::string failureReason;
    std::string warning;
};

bool HaveGL()
{
    // Queried once and kept in a function-local static, so later calls skip the adapter query.
    static const bool have = []
    {
        Platform::DeviceIdentifier identifier;
        return Platform::GetGLAdapterIdentity(identifier);
    }();
    return have;
}

class D3DTesterRun : public testing::Test
{
protected:
    // Each test starts with no injected faults, a settings store that will be reopened, and a null
    // display built from mConfig.
    void SetUp() override
    {
        Platform::ClearDisplayFaults();
        Platform::ClearD3DFaults();
        Platform::SettingsStore::ForgetShared();
        Platform::UseNullDisplay(mConfig);
    }
    // The same reset afterwards, so faults and display settings do not carry into later tests.
    void TearDown() override
    {
        Platform::ClearDisplayFaults();
        Platform::ClearD3DFaults();
        Platform::SettingsStore::ForgetShared();
        Platform::UseNullDisplay();
    }

    // Rebuilds the null display with the new desktop layout; later runs and devices see it.
    void UseDesktop(Platform::PixelLayout layout)
    {
        mConfig.desktopLayout = layout;
        Platform::UseNullDisplay(mConfig);
    }

    // A new tester, as a new start of the application makes one: the settings are read from the file.
    std::unique_ptr<D3DTester> Run(int minMegabytes = 6, int recommendedMegabytes = 14,
                                   Platform::DisplayDevice* device = nullptr)
    {
        // Dropping the shared store makes the tester reopen it and read what earlier runs wrote,
        // as a fresh start does.
        Platform::SettingsStore::ForgetShared();
        auto tester = std::make_unique<D3DTester>(&mHost);
        tester->SetVidMemoryLimits(minMegabytes, recommendedMegabytes);
        // With a null device the tester makes its own; UsesTheDisplayDevice passes one instead.
        tester->TestD3D(nullptr, device);
        return tester;
    }

    // Runs a test that fails early (no Direct3D), for the adapter identity of this machine.
    std::array<std::uint8_t, 16> AdapterIdentity()
    {
        // Direct3D creation fails, so the run stops early, yet it still reports the adapter
        // identity.
        Platform::D3DFaults faults;
        faults.createDirect3D = Platform::D3DERR_INITFAILED;
        Platform::SetD3DFaults(faults);
        TestHost host;
        // An empty key, so this run neither reads nor writes a record.
        host.mKey.clear();
        D3DTester tester(&host);
        tester.TestD3D(nullptr, nullptr);
        // Cleared so the caller's next run starts without the fault.
        Platform::ClearD3DFaults();
        return tester.GetAdapterIdentity();
    }

    static std::shared_ptr<Platform::SettingsStore> Store() { return Platform::SettingsStore::Shared(kAppKey); }

    // Writes every field the tester reads, strings with their terminating zero (size + 1). An
    // ASSERT failure returns only from this helper.
    static void WriteRecord(const Record& record)
    {
        auto store = Store();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->WriteDword(kKey, "Version", record.version));
        ASSERT_TRUE(store->WriteDword(kKey, "MinVidMemory", record.minVidMemory));
        ASSERT_TRUE(store->WriteDword(kKey, "RecVidMemory", record.recVidMemory));
        ASSERT_TRUE(store->WriteValue(kKey, "DisplayGUID", Platform::kSettingBinary, record.guid.data(), 16));
        ASSERT_TRUE(store->WriteValue(kKey, "FailureReason", Platform::kSettingString, record.failureReason.c_str(),
                                      record.failureReason.size() + 1));
        ASSERT_TRUE(store->WriteValue(kKey, "Warning", Platform::kSettingString, record.warning.c_str(),
                                      record.warning.size() + 1));
    }

    // The record as stored; texts must carry exactly one terminating zero.
    static std::optional<Record> ReadRecord()
    {
        // Reopens the store, so the read sees what a fresh start would.
        Platform::SettingsStore::ForgetShared();
        auto store = Store();
        Record record;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        // A missing DWORD means there is no record.
        if (!store->ReadDword(kKey, "Version", record.version) ||
            !store->ReadDword(kKey, "MinVidMemory", record.minVidMemory) ||
            !store->ReadDword(kKey, "RecVidMemory", record.recVidMemory))
            return std::nullopt;
        // The GUID must be binary and exactly 16 bytes.
        if (!store->ReadValue(kKey, "DisplayGUID", type, data) || type != Platform::kSettingBinary || data.size() != 16)
            return std::nullopt;
        std::copy(data.begin(), data.end(), record.guid.begin());
        for (auto [name, text] : {std::pair{"FailureReason", &record.failureReason}, {"Warning", &record.warning}})
        {
            if (!store->ReadValue(kKey, name, type, data) || type != Platform::kSettingString || data.empty() ||
                data.back() != 0)
                return std::nullopt;
            // Drops the final zero; any zero still left means the text was stored with extra
            // zeros, and the record is rejected.
            text->assign(data.begin(), data.end() - 1);
            if (text->find('\0') != std::string::npos)
                return std::nullopt;
        }
        return record;
    }

    // The next run fails at Direct3D creation, so any run that reaches the render tests ends with
    // Direct3DFailure().
    static void FailDirect3D()
    {
        Platform::D3DFaults faults;
        faults.createDirect3D = Platform::D3DERR_INITFAILED;
        Platform::SetD3DFaults(faults);
    }

    // Step message for that fault, in the tester's "DXError - step: error" form.
    static std::string Direct3DFailure()
    {
        return "DXError - QueryInterface IID_IDirect3D7: " + GetDirectXErrorName(Platform::D3DERR_INITFAILED);
    }

    // The null display is reset to this; UseDesktop edits it.
    Platform::NullDisplayConfig mConfig;
    // Host used by every Run; tests change its key or demo state.
    TestHost mHost;
};

// A matching stored pass is taken as it is. Its warning comes back, the Direct3D fault shows that
// no render test ran, and IsFirstTest is false.
TEST_F(D3DTesterRun, StoredPassSkipsTheRenderTests)
{
    Record stored;
    stored.guid = AdapterIdentity();
    stored.warning = "Stored warning";
    WriteRecord(stored);
    FailDirect3D(); // a render test would fail now

    auto tester = Run();
    EXPECT_EQ(tester->GetFailureReason(), "");
    EXPECT_EQ(tester->GetWarning(), "Stored warning");
    EXPECT_FALSE(tester->IsFirstTest());
    auto record = ReadRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->warning, "Stored warning");
}

// Any mismatch makes the tester run again (here failing at Direct3D) and rewrite the record with
// the current values. IsFirstTest is true when the limits, adapter or version changed, not after a
// stored failure.
TEST_F(D3DTesterRun, RecordThatDoesNotMatchIsTestedAgain)
{
    struct Case
    {
        const char* name;
        void (*change)(Record&);
        bool firstTest;
    };
    const Case cases[] = {
        {"stored failure", [](Record& r) { r.failureReason = "Alpha blend Not Supported"; }, false},
        {"minimum changed", [](Record& r) { r.minVidMemory = 8; }, true},
        {"recommended changed", [](Record& r) { r.recVidMemory = 32; }, true},
        {"other adapter", [](Record& r) { r.guid[3] ^= 0x40; }, true},
        {"old version", [](Record& r) { r.version = 1; }, true},
    };
    // Taken once; every case starts from this identity.
    const auto identity = AdapterIdentity();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Record stored;
        stored.guid = identity;
        stored.warning = "Stored warning";
        c.change(stored);
        // Overwrites the previous case's record.
        WriteRecord(stored);
        FailDirect3D();

        auto tester = Run();
        EXPECT_EQ(tester->GetFailureReason(), Direct3DFailure());
        // A retest does not keep the stored warning.
        EXPECT_EQ(tester->GetWarning(), "");
        EXPECT_EQ(tester->IsFirstTest(), c.firstTest);
        auto record = ReadRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->failureReason, Direct3DFailure());
        EXPECT_EQ(record->minVidMemory, 6u);
        EXPECT_EQ(record->recVidMemory, 14u);
        EXPECT_EQ(record->guid, identity);
        EXPECT_EQ(record->version, 2u);
    }
}

// The memory check comes before the record. Even a stored pass gives "Not enough video memory."
// when the minimum is above what is available, and the record is rewritten with the new limits.
TEST_F(D3DTesterRun, NotEnoughVideoMemoryComesBeforeTheRecord)
{
    // 1280 x 1024 x 4 bytes of desktop plus 256 MB of video memory: 261 MB.
    const std::uint32_t available = 261;
    const auto identity = AdapterIdentity();
    struct Case
    {
        const char* name;
        bool storeRecord;
        const char* storedFailure;
        bool firstTest;
    };
    const Case cases[] = {
        {"no record", false, "", true},
        {"stored pass", true, "", false},
        {"stored failure", true, "Additive blend not supported.", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Platform::SettingsStore::ForgetShared();
        // Deleted in each case, so "no record" holds and stored records start clean.
        Store()->DeleteKey(kKey);
        if (c.storeRecord)
        {
            Record stored;
            // One megabyte more than is available.
            stored.minVidMemory = available + 1;
            stored.recVidMemory = available + 1;
            stored.guid = identity;
            stored.failureReason = c.storedFailure;
            WriteRecord(stored);
        }
        auto tester = Run(static_cast<int>(available + 1), static_cast<int>(available + 1));
        EXPECT_EQ(tester->GetFailureReason(), "Not enough video memory.");
        EXPECT_EQ(tester->GetWarning(), "");
        // Only the case with no record counts as a first test; stored records with the same limits
        // do not.
        EXPECT_EQ(tester->IsFirstTest(), c.firstTest);
        auto record = ReadRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->failureReason, "Not enough video memory.");
        EXPECT_EQ(record->minVidMemory, available + 1);
    }

    // Exactly the minimum is enough; a failing query does not count as too little.
    FailDirect3D();
    // A minimum of exactly 261 passes the memory check, so the run goes on and fails at Direct3D.
    EXPECT_EQ(Run(static_cast<int>(available), 1000)->GetFailureReason(), Direct3DFailure());
    Platform::DisplayFaults displayFaults;
    // A failing memory query is not taken as too little memory, even with 100000 MB asked; the run
    // again stops at Direct3D, whose fault is still set.
    displayFaults.getAvailableVidMem = Platform::DDERR_GENERIC;
    Platform::SetDisplayFaults(displayFaults);
    auto tester = Run(100000, 100000);
    EXPECT_EQ(tester->GetFailureReason(), Direct3DFailure());
    EXPECT_EQ(tester->GetWarning(), "");
}

// Each case injects one fault and expects that step's message: "DXError - ", the step and the
// error name, or plain text for a missing entry point. The run counts as a first test and the
// message is stored.
TEST_F(D3DTesterRun, FailedStepsNameStepAndResult)
{
    struct Case
    {
        const char* name;
        Platform::DisplayFaults display;
        Platform::D3DFaults d3d;
        bool needsGL;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        Case c{"no entry point", {}, {}, false, "No DirectDrawCreateEx"};
        c.display.missingCreateEx = true;
        cases.push_back(c);
    }
    {
        Case c{"device",
               {},
               {},
               false,
               "DXError - DirectDrawCreateEx: " + GetDirectXErrorName(Platform::DDERR_NODIRECTDRAWHW)};
        c.display.createDevice = Platform::DDERR_NODIRECTDRAWHW;
        cases.push_back(c);
    }
    {
        Case c{"render target",
               {},
               {},
               true,
               "DXError - CreateSurface (Primary): " + GetDirectXErrorName(Platform::DDERR_OUTOFMEMORY)};
        // Only surfaces with 3-D device caps fail, so other surfaces are still made.
        c.display.failCreateSurfaceCaps = Platform::DDSCAPS_3DDEVICE;
        c.display.createSurface = Platform::DDERR_OUTOFMEMORY;
        cases.push_back(c);
    }
    {
        Case c{
            "3-D device", {}, {}, true, "DXError - CreateDevice: " + GetDirectXErrorName(Platform::D3DERR_INITFAILED)};
        c.d3d.createDevice = Platform::D3DERR_INITFAILED;
        cases.push_back(c);
    }
    {
        Case c{"texture",
               {},
               {},
               true,
               "DXError - CreateSurface (TextureSurface1): " +
                   GetDirectXErrorName(Platform::D3DERR_TEXTURE_CREATE_FAILED)};
        c.d3d.createTexture = Platform::D3DERR_TEXTURE_CREATE_FAILED;
        cases.push_back(c);
    }
    {
        Case c{"texture lock",
               {},
               {},
               true,
               "DXError - Lock Texture: " + GetDirectXErrorName(Platform::D3DERR_TEXTURE_LOCK_FAILED)};
        c.d3d.lockTexture = Platform::D3DERR_TEXTURE_LOCK_FAILED;
        cases.push_back(c);
    }
    {
        Case c{"draw",
               {},
               {},
               true,
               "DXError - DrawPrimitive: " + GetDirectXErrorName(Platform::D3DERR_INVALIDPRIMITIVETYPE)};
        c.d3d.failDrawPrimitiveAt = 3; // the second blend test
        cases.push_back(c);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These steps come after a working device, which needs GL; without it the case is skipped.
        if (c.needsGL && !HaveGL())
            continue;
        Platform::SettingsStore::ForgetShared();
        Store()->DeleteKey(kKey);
        Platform::SetDisplayFaults(c.display);
        Platform::SetD3DFaults(c.d3d);
        auto tester = Run();
        // Cleared before the checks, so the faults hold only during the run.
        Platform::ClearDisplayFaults();
        Platform::ClearD3DFaults();
        EXPECT_EQ(tester->GetFailureReason(), c.expected);
        EXPECT_TRUE(tester->IsFirstTest());
        auto record = ReadRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->failureReason, c.expected);
    }
}

// With an empty key nothing is stored, so both starts test again and fail in the same way.
TEST_F(D3DTesterRun, WithoutSettingsKeyEveryStartTests)
{
    mHost.mKey.clear();
    FailDirect3D();
    for (int start = 0; start < 2; ++start)
    {
        auto tester = Run();
        EXPECT_EQ(tester->GetFailureReason(), Direct3DFailure());
        EXPECT_TRUE(tester->IsFirstTest());
    }
}

// During playback the tester takes failure, warning and first-test flag from the host instead of
// testing. It passes two empty strings and false, gets the recorded values, and stores nothing.
TEST_F(D3DTesterRun, DemoPlaybackUsesTheRecordedResults)
{
    // Every device call would fail, so a test that ran would leave its own failure behind.
    Platform::DisplayFaults displayFaults;
    displayFaults.missingCreateEx = true;
    displayFaults.createDevice = Platform::DDERR_GENERIC;
    Platform::SetDisplayFaults(displayFaults);
    FailDirect3D();
    mHost.mPlaying = true;
    mHost.mRecordedStrings = {"Recorded failure", "Recorded warning"};
    mHost.mRecordedByte = true;

    auto tester = Run();
    EXPECT_EQ(tester->GetFailureReason(), "Recorded failure");
    EXPECT_EQ(tester->GetWarning(), "Recorded warning");
    EXPECT_TRUE(tester->IsFirstTest());
    EXPECT_EQ(mHost.mPassedStrings, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(mHost.mPassedBytes, std::vector<bool>{false});
    EXPECT_FALSE(Store()->KeyExists(kKey));
}

// When not playing, the host receives the failure reason, then the warning, then the first-test
// flag.
TEST_F(D3DTesterRun, RecordingDemoGetsTheResultsInOrder)
{
    FailDirect3D();
    auto tester = Run();
    EXPECT_EQ(mHost.mPassedStrings, (std::vector<std::string>{Direct3DFailure(), ""}));
    EXPECT_EQ(mHost.mPassedBytes, std::vector<bool>{true});
    EXPECT_EQ(tester->GetFailureReason(), Direct3DFailure());
}

// --- On the GL device ------------------------------------------------------------------------------------

class D3DTesterGL : public D3DTesterRun
{
protected:
    // Base setup first, so TearDown has its state to reset even when the test is skipped.
    void SetUp() override
    {
        D3DTesterRun::SetUp();
        if (!HaveGL())
            GTEST_SKIP() << "no GL context";
    }
};

// For each desktop layout, the first run tests, passes and stores its record. The second run, with
// Direct3D failing, must reuse that record and draw nothing.
TEST_F(D3DTesterGL, PassesStoresItsRecordAndSkipsOnTheNextStart)
{
    using Platform::PixelLayout;
    for (PixelLayout layout : {PixelLayout::kXRGB8888, PixelLayout::kRGB565, PixelLayout::kRGB555})
    {
        SCOPED_TRACE(static_cast<int>(layout));
        UseDesktop(layout);
        Platform::SettingsStore::ForgetShared();
        Store()->DeleteKey(kKey);

        auto first = Run();
        EXPECT_EQ(first->GetFailureReason(), "");
        EXPECT_EQ(first->GetWarning(), "");
        EXPECT_TRUE(first->IsFirstTest());
        EXPECT_FALSE(first->GetDescription().empty());
        EXPECT_GE(first->GetDriverYear(), 2002);
        // The last capture is the clip test's: stripes from the picture's third column on.
        const D3DTestImage& capture = first->GetCapture();
        ASSERT_EQ(capture.GetWidth(), 100);
        EXPECT_EQ(capture.GetPixel(0, 0), 0xFF000000u);
        // Only the top three bits of each channel are checked, so near-white still passes in
        // 16-bit layouts that lose the low bits.
        EXPECT_EQ(capture.GetPixel(1, 0) & 0xFFE0E0E0u, 0xFFE0E0E0u);
        EXPECT_EQ(capture.GetPixel(62, 61) & 0xFFE0E0E0u, 0xFF000000u); // past the picture: the clear colour

        auto record = ReadRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->version, 2u);
        EXPECT_EQ(record->minVidMemory, 6u);
        EXPECT_EQ(record->recVidMemory, 14u);
        EXPECT_EQ(record->guid, first->GetAdapterIdentity());
        EXPECT_EQ(record->failureReason, "");
        EXPECT_EQ(record->warning, "");

        FailDirect3D(); // the next start must not draw
        auto second = Run();
        Platform::ClearD3DFaults();
        EXPECT_EQ(second->GetFailureReason(), "");
        EXPECT_EQ(second->GetWarning(), "");
        EXPECT_FALSE(second->IsFirstTest());
        // An empty capture shows that no render test ran.
        EXPECT_EQ(second->GetCapture().GetWidth(), 0);
    }
}

// The device is made before the fault, so it exists; the tester must use it rather than make its
// own.
TEST_F(D3DTesterGL, UsesTheDisplayDeviceItIsGiven)
{
    std::shared_ptr<Platform::DisplayDevice> device;
    ASSERT_EQ(Platform::CreateDisplayDevice(device), Platform::DD_OK);
    Platform::DisplayFaults faults;
    faults.missingCreateEx = true; // a device of its own could not be made
    Platform::SetDisplayFaults(faults);
    auto tester = Run(6, 14, device.get());
    EXPECT_EQ(tester->GetFailureReason(), "");
    EXPECT_TRUE(tester->IsFirstTest());
}

// With only A4R4G4B4 offered the run passes with a warning, which is also stored. With only R5G6B5
// offered it fails, and the A8R8G8B8 warning is still reported.
TEST_F(D3DTesterGL, OnlyA4R4G4B4PassesWithWarning)
{
    Platform::D3DFaults faults;
    faults.offeredFormats = {Kest::TexturePixelFormat(Kest::kTextureFormatA4R4G4B4)};
    Platform::SetD3DFaults(faults);
    auto tester = Run();
    EXPECT_EQ(tester->GetFailureReason(), "");
    EXPECT_EQ(tester->GetWarning(), "A8R8G8B8 texture format not supported.");
    EXPECT_TRUE(tester->IsFirstTest());
    auto record = ReadRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->warning, "A8R8G8B8 texture format not supported.");

    // Neither format: no test picture can be made.
    Store()->DeleteKey(kKey);
    faults.offeredFormats = {Kest::TexturePixelFormat(Kest::kTextureFormatR5G6B5)};
    Platform::SetD3DFaults(faults);
    tester = Run();
    EXPECT_EQ(tester->GetFailureReason(), "A4R4G4B4 and A8R8G8B8 texture formats not supported.");
    EXPECT_EQ(tester->GetWarning(), "A8R8G8B8 texture format not supported.");
}

// CopyPrimary reads only 16- and 32-bit targets. Otherwise it throws a TestException naming the
// depth, and it leaves the target unlocked in either case.
TEST_F(D3DTesterRun, OnlySixteenAndThirtyTwoBitTargetsCanBeRead)
{
    struct Case
    {
        Platform::PixelLayout desktop;
        std::uint32_t bitCount; // 0: the desktop's format
        const char* failure;    // null: read
    };
    const Case cases[] = {
        {Platform::PixelLayout::kRGB888, 0, "Can't test 24-bit mode."},
        {Platform::PixelLayout::kXRGB8888, 8, "Invalid Color Depth"},
        {Platform::PixelLayout::kRGB565, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.desktop));
        UseDesktop(c.desktop);
        std::shared_ptr<Platform::DisplayDevice> device;
        ASSERT_EQ(Platform::CreateDisplayDevice(device), Platform::DD_OK);
        Platform::SurfaceDesc desc;
        desc.flags = Platform::DDSD_CAPS | Platform::DDSD_WIDTH | Platform::DDSD_HEIGHT;
        desc.width = 100;
        desc.height = 100;
        desc.caps = Platform::DDSCAPS_OFFSCREENPLAIN | Platform::DDSCAPS_3DDEVICE;
        // Forces 8 bits onto a surface on a 32-bit desktop; 0 keeps the desktop's format.
        if (c.bitCount != 0)
        {
            desc.flags |= Platform::DDSD_PIXELFORMAT;
            desc.pixelFormat.rgbBitCount = c.bitCount;
        }
        std::shared_ptr<Platform::Surface> target;
        ASSERT_EQ(device->CreateSurface(desc, target), Platform::DD_OK);
        D3DTestImage capture(100, 100);
        std::string failure;
        try
        {
            D3DTester::CopyPrimary(*target, capture);
        }
        catch (const D3DTester::TestException& exception)
        {
            failure = exception.what();
        }
        EXPECT_EQ(failure, c.failure != nullptr ? c.failure : "");
        // Unlocked even after a throw.
        EXPECT_FALSE(target->IsLocked());
    }

    // The device refuses a 24-bit target before anything is drawn; the test fails all the same.
    UseDesktop(Platform::PixelLayout::kRGB888);
    // The whole run needs GL to reach CreateDevice.
    if (HaveGL())
    {
        auto tester = Run();
        EXPECT_EQ(tester->GetFailureReason(),
                  "DXError - CreateDevice: " + GetDirectXErrorName(Platform::DDERR_INVALIDPIXELFORMAT));
        EXPECT_TRUE(tester->IsFirstTest());
    }
}

} // namespace
