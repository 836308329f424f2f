// The console log: info, warning and error lines with printf-style format
// strings, written to every attached sink (standard error by default, a log
// file, a capture for tests). Main-thread and worker-thread safe.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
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

std::string FormatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* fmt, va_list args);

}  // namespace sandsmash
