/*
 * Formats log messages, then passes each one under a single process-wide mutex to standard error,
 * an optional file and the attached sinks. The two text outputs get an escaped form, while sinks
 * get the message as it was passed in. Sinks run while the mutex is held, so a sink must not log,
 * or read a LogCapture, from inside its Write. The same escaping, with a length cap, serves
 * LogField, and FileErrors limits the lines written for one data file.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "engine/core/Limits.h"

namespace sandsmash {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    // Reached only by a value outside the three enumerators.
    return "info";
}

namespace {

// Built on first use, so logging also works from the constructors of other static objects. It
// guards LogState and the lines of every LogCapture.
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}

struct LogState {
    std::vector<std::shared_ptr<LogSink>> sinks;
    bool stderrEnabled = true;
    FILE* file = nullptr;
};

LogState& State() {
    static LogState s;
    return s;
}

}  // namespace

// Measures with a copy, because vsnprintf uses up the list it reads and a long message needs args
// for a second pass.
std::string FormatStringV(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    // A negative count is a formatting error; the raw format string still gives the entry some
    // text.
    if (n < 0) return fmt;
    // n leaves out the terminator: 511 characters fit the 512 bytes, 512 take the second pass.
    if (n < static_cast<int>(sizeof small)) return std::string(small, n);
    std::string out(n, '\0');
    std::vsnprintf(out.data(), n + 1, fmt, args);
    return out;
}

std::string FormatString(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = FormatStringV(fmt, args);
    va_end(args);
    return s;
}

namespace {

void AppendEscape(std::string& out, unsigned code, bool unicode) {
    char buf[8];
    if (unicode)
        std::snprintf(buf, sizeof buf, "\\u%04x", code);
    else
        std::snprintf(buf, sizeof buf, "\\x%02x", code);
    out += buf;
}

// Appends `text` with controls escaped; keeps '\n' when `keepBreaks` (the
// caller then indents what follows).
void AppendEscaped(std::string& out, std::string_view text, bool keepBreaks, size_t limit) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Checked before each input byte, so with a limit of 200 a plain text of exactly 200 bytes
        // ends without the mark, and an escape begun at 199 may run past the limit.
        if (out.size() >= limit) {
            // Back off to a character boundary so no half character is left.
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xc0) == 0x80) out.pop_back();
            // The loop above stops at the lead byte, which goes too; a complete last character of
            // several bytes is dropped the same way.
            if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xc0) out.pop_back();
            out += "...";
            return;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            if (keepBreaks) out += "\n  ";
            else out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += keepBreaks ? "\t" : "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            AppendEscape(out, c, false);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // C1 controls (U+0080-U+009F) such as CSI start terminal sequences too.
            AppendEscape(out, static_cast<unsigned char>(text[++i]), true);
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string LogField(std::string_view text) {
    std::string out;
    // An escape of 6 begun at byte 199 reaches 205 and the mark makes 208, which the 8 spare bytes
    // cover.
    out.reserve(std::min(text.size(), limits::kMaxLogField) + 8);
    AppendEscaped(out, text, false, limits::kMaxLogField);
    return out;
}

// Takes no lock, because Log::Write already holds the mutex and a std::mutex cannot be locked
// twice by one thread.
void LogCapture::Write(LogLevel level, const std::string& text) { lines_.push_back({level, text}); }

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(LogMutex());
    return lines_;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
    std::lock_guard lock(LogMutex());
    std::vector<std::string> out;
    for (auto& l : lines_)
        if (l.level == level) out.push_back(l.text);
    return out;
}

// Leaves the locking to Count, which compares whole lines, not parts of them.
bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }

int LogCapture::Count(const std::string& text) const {
    std::lock_guard lock(LogMutex());
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const LogLine& l) { return l.text == text; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(LogMutex());
    lines_.clear();
}

namespace Log {

void Write(LogLevel level, const std::string& text) {
    std::lock_guard lock(LogMutex());
    LogState& s = State();
    if (s.stderrEnabled || s.file) {
        std::string shown;
        AppendEscaped(shown, text, true, SIZE_MAX);
        if (s.stderrEnabled) std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), shown.c_str());
        if (s.file) {
            std::fprintf(s.file, "[%s] %s\n", LogLevelName(level), shown.c_str());
            // Flushed per entry, so the last lines are not left in the buffer if the process dies.
            std::fflush(s.file);
        }
    }
    for (auto& sink : s.sinks) sink->Write(level, text);
}

// Needs a parameter named fmt in the enclosing function. Write receives finished text, so a % in
// it is not read as a format again.
#define SANDSMASH_LOG_BODY(level)                   \
    va_list args;                                   \
    va_start(args, fmt);                            \
    std::string text = FormatStringV(fmt, args);    \
    va_end(args);                                   \
    Write(level, text)

void Info(const char* fmt, ...) { SANDSMASH_LOG_BODY(LogLevel::Info); }
void Warning(const char* fmt, ...) { SANDSMASH_LOG_BODY(LogLevel::Warning); }
void Error(const char* fmt, ...) { SANDSMASH_LOG_BODY(LogLevel::Error); }

void AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(LogMutex());
    State().sinks.push_back(std::move(sink));
}

void RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(LogMutex());
    auto& v = State().sinks;
    // Drops every equal entry, so a sink added twice is gone after one call.
    v.erase(std::remove(v.begin(), v.end(), sink), v.end());
}

void SetStderrEnabled(bool enabled) {
    std::lock_guard lock(LogMutex());
    State().stderrEnabled = enabled;
}

bool OpenFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        // Comes before the lock below, since Error locks the same mutex. A log file opened earlier
        // stays in use.
        Error("Could not open log file %s", path.c_str());
        return false;
    }
    std::lock_guard lock(LogMutex());
    if (State().file) std::fclose(State().file);
    State().file = f;
    return true;
}

void CloseFile() {
    std::lock_guard lock(LogMutex());
    if (State().file) std::fclose(State().file);
    // Write tests this pointer, and a second CloseFile finds nothing to close.
    State().file = nullptr;
}

}  // namespace Log
void FileErrors::Error(const std::string& line) {
    // Counts first, so with a limit of 3 the fourth line is counted but not written.
    if (++count_ <= limits::kMaxErrorLinesPerFile) Log::Write(LogLevel::Error, line);
}

void FileErrors::Finish() {
    // The destructor calls this as well; the flag keeps the count line from appearing twice.
    if (finished_) return;
    finished_ = true;
    if (count_ > limits::kMaxErrorLinesPerFile)
        Log::Error("%s: %d more problems not shown", source_.c_str(), count_ - limits::kMaxErrorLinesPerFile);
}

}  // namespace sandsmash
