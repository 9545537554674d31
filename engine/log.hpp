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
void LogPlain(std::string text);
void LogChannel(int channel, std::string text);
void LogSeparator();
void LogChannelSeparator(int channel);
void ReopenLogChannel(int channel);
