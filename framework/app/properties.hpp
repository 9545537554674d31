#pragma once
// The application's five property tables (texts, booleans, integers, doubles, text lists), filled by the
// constructor and by properties files, read through getters that take a default. The text table is also
// the framework's string table: every user-visible framework message is fetched with GetString(key,
// built-in text), so a properties file can translate the messages (and override a few settings such as
// "RegistryKey") without code changes. Keys are case-sensitive.
//
// The application object owns one PropertyTables and forwards its GetString/GetBoolean/... members to it;
// the file loader reaches back to the application through PropertiesHost for the demo-aware file read,
// the fatal-error box and the signature check.

#include "engine/helpers.hpp"
#include "engine/properties_parser.hpp"

#include <map>
#include <string>
#include <vector>

namespace Kest
{

class Buffer;

// A string-table key with its built-in text.
struct StringTableText
{
    const char* key;
    const char* text;
};

// Texts the constructor stores. Nothing in the game reads them: they are the framework's defaults for the
// dialogs of a product-update check.
namespace FrameworkText
{
inline constexpr StringTableText kDialogButtonOk{"DIALOG_BUTTON_OK", "OK"};
inline constexpr StringTableText kDialogButtonCancel{"DIALOG_BUTTON_CANCEL", "CANCEL"};
inline constexpr StringTableText kUpdateCheckTitle{"UPDATE_CHECK_TITLE", "Update Check"};
inline constexpr StringTableText kUpdateCheckBody{"UPDATE_CHECK_BODY",
                                                  "Checking if there are any updates available for this product ..."};
inline constexpr StringTableText kUpToDateTitle{"UP_TO_DATE_TITLE", "Up to Date"};
inline constexpr StringTableText kUpToDateBody{"UP_TO_DATE_BODY",
                                               "There are no updates available for this product at this time."};
inline constexpr StringTableText kNewVersionTitle{"NEW_VERSION_TITLE", "New Version"};
inline constexpr StringTableText kNewVersionBody{
    "NEW_VERSION_BODY",
    "There is an update available for this product.  Would you like to visit the web site to download it?"};

// Keys the framework reads, each with the default given where it is used.
inline constexpr StringTableText kFatalError{"FATAL_ERROR", "FATAL ERROR"};
// The box shown when no display can be started at all (no display to show a window on, or no working
// OpenGL driver for it); the keys keep their names so that translations of them still apply.
inline constexpr StringTableText kYouNeedDirectX{"YOU_NEED_DIRECTX", "No display available"};
inline constexpr StringTableText kAppRequiresDirectX{
    "APP_REQUIRES_DIRECTX", "This application needs a display and an OpenGL driver to run, and could not start "
                            "either.  Start it from a desktop session, and check that the graphics driver "
                            "(Mesa or your graphics card maker's) is installed."};
// Followed by the name of the display's result.
inline constexpr StringTableText kFailedInitDirectDraw{"FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: "};
inline constexpr StringTableText kPleaseSetColorDepth{"PLEASE_SET_COLOR_DEPTH",
                                                      "Please set your desktop color depth to 16 bit."};
inline constexpr StringTableText kHardwareAccelConfirmation{"HARDWARE_ACCEL_CONFIRMATION",
                                                            "Hardware Acceleration Confirmation"};
inline constexpr StringTableText kHardwareAccelSwitchedOn{
    "HARDWARE_ACCEL_SWITCHED_ON",
    "Hardware Acceleration was switched on during this session.\r\nIf this resulted in slower performance, it "
    "should be switched off.\r\nWould you like to keep Hardware Acceleration switched on?"};
inline constexpr StringTableText kHardwareAccelNotWorking{
    "HARDWARE_ACCEL_NOT_WORKING",
    "Hardware Acceleration may not have been working correctly during this session.\r\nIf you noticed graphics "
    "problems, you may want to turn off Hardware Acceleration.\r\nWould you like to keep Hardware Acceleration "
    "switched on?"};
// Followed by the option's name.
inline constexpr StringTableText kInvalidCommandLineParam{"INVALID_COMMANDLINE_PARAM",
                                                          "Invalid command line parameter: "};
// Followed by the path.
inline constexpr StringTableText kUnableOpenProperties{"UNABLE_OPEN_PROPERTIES", "Unable to open properties file "};
// Followed by the path in single quotes.
inline constexpr StringTableText kPropertiesSigFailed{"PROPERTIES_SIG_FAILED", "Signature check failed on "};

// Overrides the registry key the game sets; its default is that key, so it has no text of its own here.
inline constexpr const char* kRegistryKey = "RegistryKey";
} // namespace FrameworkText

// What the property tables need from the application that owns them.
class PropertiesHost
{
public:
    virtual ~PropertiesHost() = default;
    // Reads a whole file through the pack-aware wrappers; the application records the contents into a
    // demo being recorded and takes them from the demo being played, unless keepOutOfDemo.
    virtual bool ReadBufferFromFile(const std::string& path, Buffer& buffer, bool keepOutOfDemo) = 0;
    // The fatal-error box only: the caller decides whether to go on.
    virtual void ReportFatalError(const std::string& text) = 0;
    virtual bool CheckPropertiesSignature(const Buffer& contents, const std::string& path) = 0;
};

class PropertyTables : public PropertySink
{
public:
    // Without a host, files are read straight through the wrappers (no demo), fatal errors go to a
    // platform message box, and every signature check fails. The host is not owned.
    explicit PropertyTables(PropertiesHost* host = nullptr);
    ~PropertyTables() override;
    PropertyTables(const PropertyTables&) = delete;
    PropertyTables& operator=(const PropertyTables&) = delete;

    void SetHost(PropertiesHost* host) { mHost = host; }

    // The stored text narrowed byte by byte, or the default when the key has none.
    [[nodiscard]] std::string GetString(const std::string& key, const std::string& defaultText) const;
    [[nodiscard]] std::string GetString(const std::string& key) const;
    [[nodiscard]] std::string GetString(const StringTableText& text) const { return GetString(text.key, text.text); }
    [[nodiscard]] bool GetBoolean(const std::string& key) const { return GetBoolean(key, false); }
    [[nodiscard]] bool GetBoolean(const std::string& key, bool defaultValue) const;
    [[nodiscard]] int GetInteger(const std::string& key) const { return GetInteger(key, 0); }
    [[nodiscard]] int GetInteger(const std::string& key, int defaultValue) const;
    [[nodiscard]] double GetDouble(const std::string& key) const { return GetDouble(key, 0.0); }
    [[nodiscard]] double GetDouble(const std::string& key, double defaultValue) const;
    // A copy; empty when the key has no list.
    [[nodiscard]] std::vector<std::string> GetStringVector(const std::string& key) const;

    void SetPropertyString(const std::string& key, const WString& value) override;
    void SetPropertyBool(const std::string& key, bool value) override;
    void SetPropertyInt(const std::string& key, int value) override;
    void SetPropertyDouble(const std::string& key, double value) override;
    // A key that already has a list keeps it.
    void InsertPropertyStringVector(const std::string& key, const std::vector<std::string>& list) override;

    // A missing file is fine unless required (then the fatal-error box and false). A file that fails the
    // signature check or does not parse shows the box and gives false; values parsed before a parse
    // error stay set.
    bool LoadPropertiesFile(const std::string& path, bool required, bool checkSignature);
    // "properties\default.xml", required, no signature check.
    bool LoadDefaultProperties();
    // The host's answer; false for every file without a host.
    bool CheckPropertiesSignature(const Buffer& contents, const std::string& path);

private:
    bool ReadBufferFromFile(const std::string& path, Buffer& buffer);
    void ReportFatalError(const std::string& text);

    PropertiesHost* mHost; // the owning application, or null
    std::map<std::string, WString> mStrings;
    std::map<std::string, bool> mBooleans;
    std::map<std::string, int> mIntegers;
    std::map<std::string, double> mDoubles;
    std::map<std::string, std::vector<std::string>> mStringVectors;
};

} // namespace Kest
