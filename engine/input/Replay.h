// Replay scripts: scripted input for headless runs and scene tests.
//
// One command a line, '#' starts a comment:
//   wait S            let S seconds of frame time pass (whole frames, at least S)
//   down X Y [F]      finger F (default 0) goes down; X, Y are fractions of the
//   move X Y [F]      screen with the origin at the top left, as in a screenshot
//   up [F]
//   tap X Y           down now, up in the next frame
//   click NAME        tap the centre of the active UI element named NAME
//   key NAME          a key goes down now and up in the next frame ("r", "space" ...)
//   rdown X Y / rup   the secondary mouse button
//   wheel DY          the mouse wheel
//   size W H          the window becomes W x H pixels (a turned phone)
//   screenshot PATH / dump PATH / quit
//
// Commands run at the start of a frame, before the frame's input is read; every
// command up to the next "wait" runs in the same frame. The whole file is parsed
// first, so a malformed line stops the run before anything happens, with an
// error naming the file and line. click, size, screenshot, dump and quit need
// the program and are handed to ReplayPlayer::onCommand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/Vec.h"
#include "engine/input/Input.h"

namespace sandsmash {

struct ReplayCommand {
    enum class Kind { Wait, Down, Move, Up, Tap, Click, Key, RDown, RUp, Wheel, Size, Screenshot, Dump, Quit };
    Kind kind = Kind::Wait;
    int line = 0;
    float x = 0, y = 0;  // fractions, origin top-left; size: pixels
    int finger = 0;
    double seconds = 0;
    float amount = 0;    // wheel
    KeyCode key = KeyCode::None;
    std::string text;    // click name, screenshot or dump path
};

struct ReplayScript {
    std::string source;  // file name, for messages
    std::vector<ReplayCommand> commands;

    // False with `error` set ("file:line: ...") on the first malformed line.
    static bool Parse(const std::string& text, const std::string& source, ReplayScript& out,
                      std::string& error);
    static bool Load(const std::string& path, ReplayScript& out, std::string& error);
};

class ReplayPlayer {
public:
    explicit ReplayPlayer(ReplayScript script);

    // Program-level commands (click, size, screenshot, dump, quit). Return false with
    // `error` set to stop the run. Without a handler they fail.
    std::function<bool(const ReplayCommand&, std::string& error)> onCommand;

    // Runs the commands due in this frame, feeding Input. Call once per frame
    // before Input::BeginFrame. False once a command failed (see error()).
    bool Step(float deltaTime, Vec2 screenSize);
    // All commands ran and the last wait has passed.
    bool finished() const { return next_ >= script_.commands.size() && clock_ + lastMargin_ >= resumeTime_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    int frame() const { return frame_; }

    // A tap at a pixel position (origin bottom-left): what "click" uses.
    void TapPixels(Vec2 pixels, int finger = 0);

private:
    Vec2 ToPixels(float fx, float fy, Vec2 screen) const;
    ReplayScript script_;
    size_t next_ = 0;
    int frame_ = 0;
    double clock_ = 0;       // seconds of frames stepped so far
    double resumeTime_ = 0;  // the clock at which the current wait ends
    double lastMargin_ = 0;
    std::vector<int> fingersDown_;
    std::string error_;
};

}  // namespace sandsmash
