// KestAppBase: registry settings and the command line.
#include "framework/app/app_base.hpp"
#include "framework/app/app_command_line.hpp"
#include "platform/command_line.hpp"

#include <csignal>

namespace
{
// Settings scale volumes 0..1 to whole percent.
constexpr double kVolumeScale = 100.0;
// A volume read back from whole percent (29 / 100.0) can sit just below the percent it came from
// (28.999999999999996 once scaled): the epsilon keeps it there, far below the 0.01 a real part of a
// percent would add.
constexpr double kPercentEpsilon = 1e-6;

int VolumeToPercent(double volume)
{
    // The value is truncated after adding the epsilon: 0.5 gives 50, and 0.2999 (29.99 scaled)
    // gives 29.
    return static_cast<int>(volume * kVolumeScale + kPercentEpsilon);
}
} // namespace

// --- Registry ------------------------------------------------------------------------------------------------

Kest::AppRegistry& KestAppBase::Registry()
{
    // The key may change until the settings are read (a properties file can override it).
    if (mRegistry.GetKey() != mRegKey)
        mRegistry.SetKey(mRegKey);
    // The demo stream and update counter are rebound on every access, so each registry call
    // records or replays against the session's current stream.
    mRegistry.SetDemo(&mDemoSession.Stream(), &mUpdateCount);
    return mRegistry;
}

bool KestAppBase::WriteRegistryValue(const std::string& name, std::uint32_t type, const std::uint8_t* data,
                                     std::uint32_t count)
{
    return Registry().WriteRegistryValue(name, type, data, count);
}
bool KestAppBase::WriteRegistryValue(const std::string& name, int value)
{
    // An int written through this overload is stored as a four-byte kRegDword, the same as with
    // WriteRegistryInt.
    return Registry().WriteRegistryInt(name, value);
}
bool KestAppBase::WriteRegistryString(const std::string& name, const std::string& text)
{
    return Registry().WriteRegistryString(name, text);
}
bool KestAppBase::WriteRegistryInt(const std::string& name, int value)
{
    return Registry().WriteRegistryInt(name, value);
}
bool KestAppBase::WriteRegistryBool(const std::string& name, bool value)
{
    return Registry().WriteRegistryBool(name, value);
}
bool KestAppBase::WriteRegistryData(const std::string& name, const std::uint8_t* data, std::uint32_t count)
{
    return Registry().WriteRegistryData(name, data, count);
}
bool KestAppBase::ReadRegistryValue(const std::string& name, std::uint32_t& type, std::uint8_t* buffer,
                                    std::uint32_t& count)
{
    return Registry().ReadRegistryValue(name, type, buffer, count);
}
bool KestAppBase::ReadRegistryString(const std::string& name, std::string& text)
{
    return Registry().ReadRegistryString(name, text);
}
bool KestAppBase::ReadRegistryInt(const std::string& name, int& value)
{
    return Registry().ReadRegistryInt(name, value);
}
bool KestAppBase::ReadRegistryBool(const std::string& name, bool& value)
{
    return Registry().ReadRegistryBool(name, value);
}
bool KestAppBase::ReadRegistryData(const std::string& name, std::uint8_t* buffer, std::uint32_t& count)
{
    return Registry().ReadRegistryData(name, buffer, count);
}
bool KestAppBase::RegistryDeleteKey(const std::string& keyPath)
{
    return Registry().RegistryDeleteKey(keyPath);
}
bool KestAppBase::RegistryDeleteValue(const std::string& name)
{
    Registry().RegistryDeleteValue(name);
    // This always reports success, because the registry's delete gives no result.
    return true;
}
bool KestAppBase::RegistryListKeys(const std::string& keyPath, std::vector<std::string>& names)
{
    return Registry().RegistryListKeys(keyPath, names);
}

void KestAppBase::ReadSettings()
{
    mSettingsRead = true;
    // The properties string may replace the key; the next Registry() call sees the difference and
    // reopens the store under the new key.
    mRegKey = GetString("RegistryKey", mRegKey);
    // With no key, nothing is read and every setting keeps its default.
    if (mRegKey.empty())
        return;
    int value = 0;
    bool flag = false;
    if (ReadRegistryInt("MusicVolume", value))
        mMusicVolume = value / kVolumeScale;
    if (ReadRegistryInt("SfxVolume", value))
        mSfxVolume = value / kVolumeScale;
    if (ReadRegistryInt("Muted", value))
        mMuteCount = value;
    if (ReadRegistryInt("ScreenMode", value))
        mIsWindowed = value == 0;
    // The windowed window's frame corner (its title bar's top-left), where it was left.
    ReadRegistryInt("PreferredX", mPreferredX);
    ReadRegistryInt("PreferredY", mPreferredY);
    if (ReadRegistryInt("CustomCursors", value))
        EnableCustomCursors(value != 0);
    ReadRegistryBool("WaitForVSync", mWaitForVSync);
    if (ReadRegistryBool("InProgress", flag))
        mLastRunEnded = !flag;
    // Screen-saver runs leave the flag as it was.
    if (!mScreenSaverMode)
        WriteRegistryValue("InProgress", 1);
}

void KestAppBase::WriteSettings()
{
    if (mRegKey.empty())
        return;
    WriteRegistryInt("MusicVolume", VolumeToPercent(mMusicVolume));
    WriteRegistryInt("SfxVolume", VolumeToPercent(mSfxVolume));
    // Only mutes beyond the automatic ones persist: a mute count of 3 with an auto count of 3
    // stores 0, and 4 with 3 stores 1.
    WriteRegistryInt("Muted", mMuteCount - mAutoMuteCount > 0 ? 1 : 0);
    WriteRegistryInt("ScreenMode", mIsWindowed ? 0 : 1);
    WriteRegistryInt("PreferredX", mPreferredX);
    WriteRegistryInt("PreferredY", mPreferredY);
    WriteRegistryInt("CustomCursors", mCursor.AreCustomImagesEnabled() ? 1 : 0);
    // Clearing the flag here marks the run as ended for the next ReadSettings.
    WriteRegistryInt("InProgress", 0);
    WriteRegistryInt("WaitForVSync", mWaitForVSync ? 1 : 0);
}

// --- Command line --------------------------------------------------------------------------------------------

void KestAppBase::ReadCommandLine()
{
    std::string arguments;
    // The program name is stripped from the joined arguments; a failed strip or an empty remainder
    // skips splitting.
    if (Kest::StripProgramName(Kest::JoinCommandLine(Platform::ProcessArguments()), arguments) && !arguments.empty())
        SplitCommandLine(arguments);
    // This is set even when nothing was parsed.
    mSkipCommandLine = true;
}

void KestAppBase::SplitCommandLine(const std::string& text)
{
    Kest::SplitCommandLineText(text, [this](const std::string& name, const std::string& value)
                               { return HandleCommandLineOption(name, value); });
}

bool KestAppBase::HandleCommandLineOption(const std::string& option, const std::string& value)
{
    // Options act on a copy of the state; dataFolder and demoPrefix are inputs only and aren't
    // copied back.
    Kest::CommandLineState state;
    state.recordingDemo = mRecordingDemo;
    state.playingDemo = mPlayingDemo;
    state.demoFileName = mDemoSession.FileName();
    state.demoPrefix = mDemoSession.BaseName();
    state.screenSaverMode = mScreenSaverMode;
    state.programFolder = mProgramFolder;
    state.dataFolder = GetAppDataFolder();
    switch (Kest::ApplyCommandLineOption(state, option, value))
    {
    case Kest::CommandLineOptionResult::Unknown:
        ReportFatalError(GetString("INVALID_COMMANDLINE_PARAM", "Invalid command line parameter: ") + option);
        ExitProgram(1);
    case Kest::CommandLineOptionResult::Crash:
        std::raise(SIGSEGV); // unhandled, so the crash catcher reports it
        break;
    case Kest::CommandLineOptionResult::Handled:
        break;
    }
    // The state is written back after every handled option, including those that changed nothing.
    mRecordingDemo = state.recordingDemo;
    mPlayingDemo = state.playingDemo;
    mDemoSession.SetFileName(state.demoFileName);
    mScreenSaverMode = state.screenSaverMode;
    mProgramFolder = state.programFolder;
    return true;
}
