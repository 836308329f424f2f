// The console log: info, warning and error lines with printf-style format
// strings, written to every attached sink (standard error by default, a log
// file, a capture for tests). Main-thread and worker-thread safe.
//
// On standard error and in the log file every entry starts a line with its
// level; control characters other than tab are shown escaped and a line break
// inside an entry continues indented, so no text can fake an entry of its own
// or drive the terminal.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sandsmash {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, const std::string& text) = 0;
};

// Keeps every line in memory; tests read it.
class LogCapture : public LogSink {
public:
    void Write(LogLevel level, const std::string& text) override;
    std::vector<LogLine> Lines() const;
    std::vector<std::string> Texts(LogLevel level) const;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear();

private:
    mutable std::vector<LogLine> lines_;
};

namespace Log {

void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Write(LogLevel level, const std::string& text);

// Sinks are shared; removing a sink that was never added does nothing.
void AddSink(std::shared_ptr<LogSink> sink);
void RemoveSink(const std::shared_ptr<LogSink>& sink);
// Standard error is on by default; tests turn it off to keep output quiet.
void SetStderrEnabled(bool enabled);
// Appends to a file; returns false (and logs why) when it cannot be opened.
bool OpenFile(const std::string& path);
void CloseFile();

}  // namespace Log

// Outside text (a server's key, a line of a replay file, an address) made safe
// for one log line: control characters, DEL and C1 controls become visible
// escapes (\n, \x1b, \u009b), and anything past limits::kMaxLogField bytes is
// cut at a character boundary and marked with "...".
std::string LogField(std::string_view text);

// The error lines of reading one data file: the first
// limits::kMaxErrorLinesPerFile are written, the rest only counted, and one
// line with their count follows when the reading ends (`Finish` or the end
// of the object), so a file of many bad entries cannot flood the log.
class FileErrors {
public:
    explicit FileErrors(std::string source) : source_(std::move(source)) {}
    ~FileErrors() { Finish(); }
    FileErrors(const FileErrors&) = delete;
    FileErrors& operator=(const FileErrors&) = delete;
    void Error(const std::string& line);
    void Finish();
    int count() const { return count_; }

private:
    std::string source_;
    int count_ = 0;
    bool finished_ = false;
};

std::string FormatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* fmt, va_list args);

}  // namespace sandsmash
