/*
 * Reads a line-based replay script into commands and plays them back as input. Parse checks each
 * line in full and stops at the first bad one, so Step can use the stored values without checking
 * them again. Step runs once per frame: it carries out commands until a wait holds it back,
 * feeding pointer, key and wheel events to Input and handing clicks, sizes, screenshots, dumps and
 * quit to the onCommand callback. What it feeds becomes readable at the next Input::BeginFrame.
 */
#include "engine/input/Replay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/Limits.h"
#include "engine/core/Log.h"

namespace sandsmash {

namespace {

// Strips the carriage return too, which getline leaves at the end of a line from a file with
// Windows line ends.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Accepts a word only if the whole of it is a number: for "1.5x" strtod stops at the x, so end
// does not reach the terminator. The value in out counts only when this returns true.
bool ParseNumber(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    out = std::strtod(word.c_str(), &end);
    // strtod also reads "inf" and "nan", which would upset the clock and the positions; isfinite
    // turns them away.
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

bool ParseFinger(const std::string& word, int& out) {
    double v;
    // "2.0" passes as finger 2 and "1.5" fails. The range is checked before the cast, as
    // converting a double too large for an int is undefined.
    if (!ParseNumber(word, v) || v != std::floor(v) || v < 0 || v > 31) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// On failure, out keeps the commands read before the bad line, so use it only when this returns
// true. A text with no commands is valid.
bool ReplayScript::Parse(const std::string& text, const std::string& source, ReplayScript& out,
                         std::string& error) {
    out.source = source;
    out.commands.clear();
    std::istringstream lines(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        // The line is shown escaped and bounded: a replay file is outside text.
        error = source + ":" + std::to_string(lineNo) + ": " + LogField(why) + " in \"" + LogField(Trim(raw)) + "\"";
        return false;
    };
    while (std::getline(lines, raw)) {
        ++lineNo;
        std::string line = raw;
        // A hash starts a comment wherever it stands, so element names and file paths cannot
        // contain one. "wait 1 # pause" is read as "wait 1".
        if (auto hash = line.find('#'); hash != std::string::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        // Everything after the command word, for names and paths that hold spaces.
        std::string rest = Trim(line.substr(name.size()));

        ReplayCommand c;
        c.line = lineNo;
        using K = ReplayCommand::Kind;
        // Reads X and Y, and a third word as the finger where the command allows it; without one,
        // c.finger keeps its default. The fractions are not limited to 0..1, so a point may lie
        // off the screen.
        auto point = [&](size_t minArgs, size_t maxArgs, bool finger) {
            if (args.size() < minArgs || args.size() > maxArgs) return false;
            double x, y;
            if (!ParseNumber(args[0], x) || !ParseNumber(args[1], y)) return false;
            c.x = static_cast<float>(x);
            c.y = static_cast<float>(y);
            if (finger && args.size() == 3 && !ParseFinger(args[2], c.finger)) return false;
            return true;
        };
        if (name == "wait") {
            c.kind = K::Wait;
            if (args.size() != 1 || !ParseNumber(args[0], c.seconds) || c.seconds < 0 ||
                c.seconds > limits::kMaxReplayWaitSeconds)
                return fail("wait needs one number of seconds (0 to " +
                            std::to_string(static_cast<long>(limits::kMaxReplayWaitSeconds)) + ")");
        } else if (name == "down" || name == "move") {
            c.kind = name == "down" ? K::Down : K::Move;
            if (!point(2, 3, true)) return fail(name + " needs X Y [F] (fractions, finger 0-31)");
        } else if (name == "up") {
            c.kind = K::Up;
            if (args.size() > 1 || (args.size() == 1 && !ParseFinger(args[0], c.finger)))
                return fail("up takes an optional finger number 0-31");
        } else if (name == "tap") {
            c.kind = K::Tap;
            if (!point(2, 2, false)) return fail("tap needs X Y (fractions)");
        } else if (name == "rdown") {
            c.kind = K::RDown;
            if (!point(2, 2, false)) return fail("rdown needs X Y (fractions)");
        } else if (name == "rup") {
            c.kind = K::RUp;
            if (!args.empty()) return fail("rup takes no arguments");
        } else if (name == "click") {
            c.kind = K::Click;
            c.text = rest;
            if (c.text.empty()) return fail("click needs the name of a UI element");
        } else if (name == "key") {
            c.kind = K::Key;
            c.text = rest;
            // Takes the whole rest of the line, so key names with spaces such as "left shift"
            // work.
            c.key = KeyCodeFromName(rest);
            if (c.key == KeyCode::None) return fail("unknown key name '" + rest + "'");
        } else if (name == "wheel") {
            c.kind = K::Wheel;
            double dy;
            if (args.size() != 1 || !ParseNumber(args[0], dy)) return fail("wheel needs one number");
            c.amount = static_cast<float>(dy);
        } else if (name == "size") {
            c.kind = K::Size;
            double w, h;
            if (args.size() != 2 || !ParseNumber(args[0], w) || !ParseNumber(args[1], h) || w < 1 || h < 1 ||
                w > limits::kMaxImageSide || h > limits::kMaxImageSide || w != std::floor(w) || h != std::floor(h))
                return fail("size needs W H (whole pixels, 1 to " + std::to_string(limits::kMaxImageSide) + ")");
            // For this command x and y hold whole pixels, not fractions of the screen.
            c.x = static_cast<float>(w);
            c.y = static_cast<float>(h);
        } else if (name == "screenshot" || name == "dump") {
            c.kind = name == "screenshot" ? K::Screenshot : K::Dump;
            c.text = rest;
            if (c.text.empty()) return fail(name + " needs a file path");
        } else if (name == "quit") {
            c.kind = K::Quit;
            if (!args.empty()) return fail("quit takes no arguments");
        } else {
            return fail("unknown command '" + name + "'");
        }
        out.commands.push_back(std::move(c));
    }
    return true;
}

// If the file cannot be opened, out is left untouched. The path becomes the script's source and so
// appears in later error messages.
bool ReplayScript::Load(const std::string& path, ReplayScript& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read replay file " + path;
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return Parse(buffer.str(), path, out, error);
}

ReplayPlayer::ReplayPlayer(ReplayScript script) : script_(std::move(script)) {}

// Script fractions run down from the top while Input's pixels run up from the bottom, so y is
// flipped: (0.25, 0.25) on an 800 x 600 screen gives (200, 450).
Vec2 ReplayPlayer::ToPixels(float fx, float fy, Vec2 screen) const {
    return {fx * screen.x, (1.0f - fy) * screen.y};
}

// Both events go in at once; Input spreads them over two frames, so game code sees the press first
// and the release one frame later.
void ReplayPlayer::TapPixels(Vec2 p, int finger) {
    Input::FeedPointerDown(finger, p);
    Input::FeedPointerUp(finger);
}

// Returns false only after a command has failed, and then on each later call too; reaching the end
// of the script still returns true.
bool ReplayPlayer::Step(float dt, Vec2 screen) {
    frame_++;
    // Waits run on the frame clock (the engine's unscaled time), so a script
    // lasts the same game time whatever the frame rate; the margin keeps a
    // fixed frame time's whole number of frames exact.
    const double now = clock_;
    // With dt = 0.02f, which is stored slightly below 0.02, fifty frames add up to about
    // 0.99999998. The margin of 0.000002 lets "wait 1" end there and not one frame later.
    const double margin = 1e-4 * (dt > 0 ? dt : 0);
    clock_ += dt > 0 ? dt : 0;
    lastMargin_ = margin;
    if (failed()) return false;
    using K = ReplayCommand::Kind;
    auto isDown = [&](int f) {
        return std::find(fingersDown_.begin(), fingersDown_.end(), f) != fingersDown_.end();
    };
    // Commands with no wait between them run in the same frame. The index moves on before the
    // command runs, so a failed one is not tried again.
    while (next_ < script_.commands.size() && now + margin >= resumeTime_) {
        const ReplayCommand& c = script_.commands[next_++];
        switch (c.kind) {
            case K::Wait: {
                // Counted from this frame's time, not from when the previous wait was due. "wait
                // 0" leaves the loop condition true, so the next command follows in the same
                // frame.
                resumeTime_ = now + std::max(0.0, c.seconds);
                // With no frame time nothing would ever pass: such a frame clock runs no waits.
                if (!(dt > 0)) resumeTime_ = now;
                break;
            }
            case K::Down:
                Input::FeedPointerDown(c.finger, ToPixels(c.x, c.y, screen));
                // Listed once even if the script repeats the press, to match Input, which treats a
                // second press as a move.
                if (!isDown(c.finger)) fingersDown_.push_back(c.finger);
                break;
            case K::Move:
                // Moves of a finger that is not down are dropped, except for finger 0, which then
                // stands for the mouse.
                if (isDown(c.finger))
                    Input::FeedPointerMove(c.finger, ToPixels(c.x, c.y, screen));
                else if (c.finger == 0)
                    Input::FeedMouseMove(ToPixels(c.x, c.y, screen));  // hover, or a right-drag
                break;
            case K::Up:
                // Fed even if the script never pressed this finger; Input ignores a release of a
                // finger that is not down.
                Input::FeedPointerUp(c.finger);
                fingersDown_.erase(std::remove(fingersDown_.begin(), fingersDown_.end(), c.finger),
                                   fingersDown_.end());
                break;
            case K::Tap: TapPixels(ToPixels(c.x, c.y, screen)); break;
            case K::RDown: Input::FeedMouseButton(1, true, ToPixels(c.x, c.y, screen)); break;
            // The command carries no position, so the button is released at the pointer's current
            // place.
            case K::RUp: Input::FeedMouseButton(1, false, Input::mousePosition()); break;
            case K::Key:
                Input::FeedKey(c.key, true);
                Input::FeedKey(c.key, false);
                break;
            case K::Wheel: Input::FeedWheel({0, c.amount}); break;
            case K::Click:
            case K::Size:
            case K::Screenshot:
            case K::Dump:
            case K::Quit: {
                std::string why;
                // A missing callback counts as failure, so a script needing one of these commands
                // stops with an error instead of skipping it.
                bool ok = onCommand && onCommand(c, why);
                if (!ok) {
                    if (why.empty()) why = "command not available here";
                    error_ = script_.source + ":" + std::to_string(c.line) + ": " + LogField(why);
                    return false;
                }
                break;
            }
        }
    }
    return true;
}

}  // namespace sandsmash
