#pragma once
// Process-wide logging to numbered channels in the log folder. Level indexes: -1 none, 0 "WARNING",
// 1 "ERROR". Before CreateLog and after DestroyLog every call does nothing.

#include <string>

// folder: the log folder (created when missing); channelKind 1 writes HTML, anything else text.
void CreateLog(std::string folder, int channelCount, bool leakLog, int channelKind, bool keepOpen);
void DestroyLog();
// The folder CreateLog was given (empty before CreateLog and after DestroyLog); other files the program
// writes for the user to send in (ScrError.txt) go there too.
[[nodiscard]] std::string GetLogFolder();
void LogChannelLevel(int channel, std::string text, int level);
void Log(std::string text, int level);
// Said where a person can find it: in the log when its file is written, else on stderr (before CreateLog, or
// when the log file could not be made or is another running copy's).
void LogOrStderr(std::string text, int level);
void LogPlain(std::string text);
void LogChannel(int channel, std::string text);
void LogSeparator();
void LogChannelSeparator(int channel);
void ReopenLogChannel(int channel);
