/*
 * Turns the command line into an AppOptions record and holds the help text that describes it.
 * ParseOptions walks the arguments from left to right, and the two number parsers in the unnamed
 * namespace check the text of each numeric value before its range is tested. The first bad
 * argument ends the walk with a message in the error string, and fields set by earlier arguments
 * stay set, so the record is only meaningful after a true return.
 */
#include "app/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sandsmash {

namespace {

// Accepts a string only if strtoll uses all of it: "12" passes, while "12px" leaves the end
// pointer on 'p' and fails. Leading spaces and a sign pass, as strtoll allows them. The output may
// be written even on failure, so callers must test the result first.
bool ParseInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but doesn't clear it on success, so a stale value
    // from an earlier call would reject a good number.
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// Follows the same whole-string rule as ParseInt. strtod also reads "inf" and "nan" without an
// error, so the finite test is what refuses them; the range checks in ParseOptions rely on this,
// because every comparison with a NaN is false and would let it through.
bool ParseFloat(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, AppOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the current option's value and moves the loop index past it,
        // so the loop doesn't read it again as an option. The value isn't inspected: in "--replay
        // --headless" the second word becomes the replay path.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--size") {
            if (!value(v)) return false;
            // Splits at the first 'x': "540x960" gives "540" and "960". "540x" leaves an empty
            // height and "1x2x3" leaves "2x3", and ParseInt refuses both. The order of the tests
            // matters, since w and h have no initial value and may be compared only once both have
            // been parsed.
            auto x = v.find('x');
            long long w, h;
            if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 16 ||
                h < 16 || w > 8192 || h > 8192) {
                error = "--size wants WxH in pixels (16 to 8192), not '" + v + "'";
                return false;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--pixel-ratio") {
            double r;
            if (!value(v)) return false;
            // The range is tested on the double, before narrowing to float. A refused value leaves
            // the field at 0, which stands for the display's own ratio and can't be requested
            // here.
            if (!ParseFloat(v, r) || r < 0.5 || r > 8) {
                error = "--pixel-ratio wants device pixels per CSS pixel from 0.5 to 8, not '" + v + "'";
                return false;
            }
            o.pixelRatio = static_cast<float>(r);
        } else if (a == "--dt") {
            double d;
            if (!value(v)) return false;
            if (!ParseFloat(v, d) || d <= 0 || d > 1) {
                error = "--dt wants seconds above 0 and at most 1, not '" + v + "'";
                return false;
            }
            o.dt = static_cast<float>(d);
            // Records that the time was named explicitly, since the value alone can't tell "--dt"
            // with the default step from no option at all.
            o.dtGiven = true;
        } else if (a == "--frames") {
            long long n;
            if (!value(v)) return false;
            // 0 is accepted as a real count. Negative numbers are refused, which keeps the field's
            // -1 for runs without a limit.
            if (!ParseInt(v, n) || n < 0) {
                error = "--frames wants a whole number of frames, not '" + v + "'";
                return false;
            }
            o.frames = n;
        } else if (a == "--seed") {
            long long n;
            if (!value(v)) return false;
            // Parsing into a long long lets the whole unsigned 32-bit range be checked before the
            // cast. Otherwise -1 would wrap to 4294967295 and 4294967296 would become 0.
            if (!ParseInt(v, n) || n < 0 || n > 0xFFFFFFFFLL) {
                error = "--seed wants a whole number from 0 to 4294967295, not '" + v + "'";
                return false;
            }
            o.seed = static_cast<uint32_t>(n);
            o.seedGiven = true;
        } else if (a == "--replay") {
            // Text options go straight into their fields with no check of their content, so a
            // repeated option overwrites the earlier value.
            if (!value(o.replay)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--dump-scene") {
            if (!value(o.dumpScene)) return false;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--scene") {
            if (!value(o.scene)) return false;
        } else if (a == "--contours") {
            o.contours = true;
        } else if (a == "--list-scenes") {
            o.listScenes = true;
        } else if (a == "--memory-every") {
            long long n;
            if (!value(v)) return false;
            // 0 is refused here because the field uses it to mean that logging is off.
            if (!ParseInt(v, n) || n < 1) {
                error = "--memory-every wants a whole number of frames above 0, not '" + v + "'";
                return false;
            }
            o.memoryEvery = n;
        } else if (a == "--real-time") {
            o.realTime = true;
        } else {
            // Stray words without dashes end up here too, as does the "--seed=5" form, because
            // names are compared whole and values must be separate arguments.
            error = "unknown option '" + a + "' (see --help)";
            return false;
        }
    }
    return true;
}

// The raw string is printed exactly as laid out here, line breaks and indentation included. The
// options and defaults in it are written by hand, so a new branch in ParseOptions or a changed
// default in AppOptions needs a matching edit.
std::string UsageText() {
    return R"(Usage: sandsmash [options]      (./play [options] builds and passes them on)

  --headless          no window, no sound, fixed frame time
  --size WxH          drawable size in pixels (default 540x960)
  --pixel-ratio R     device pixels per CSS pixel, as on a phone (e.g. 3 with --size
                      1080x2340 for a 360x780 phone); default: the display's density,
                      headless: unknown (the screen is taken for a phone it fits)
  --dt SECONDS        fixed frame time (default 1/60)
  --frames N          quit after N frames
  --seed N            seed the random source at start
  --replay FILE       scripted input, see below
  --screenshot PATH   write a PNG of the last frame
  --dump-scene PATH   write the live scene tree as JSON at the end
  --data-dir DIR      stored preferences, queues and logs
                      (default $XDG_DATA_HOME/sandsmash, else ~/.local/share/sandsmash)
  --scene NAME        after start-up, open this scene of the build list directly (a
                      sand-ball level opened so goes on to the level the stored progress
                      names, as any level opened without the mode's loader does; the
                      first scene of the list, where every start begins, is a plain start)
  --contours          the sandbox starts with its contour debug overlay on (key C toggles it)
  --list-scenes       print the scene build list, one name a line, and stop
  --memory-every N    log resident and peak memory every N frames and after the last
  --real-time         headless too, frames take the measured time (as in a window)
  --help              this text

Replay files: one command a line, '#' starts a comment. X and Y are fractions
of the screen with the origin at the top left, as in a screenshot; F is a
finger number (default 0; finger 0 is also the mouse). Commands run at the
start of a frame; all commands up to the next "wait" run in the same frame.
  wait S              let S seconds of frames pass
  down X Y [F]        finger F goes down
  move X Y [F]        finger F moves (the mouse, when finger 0 is up)
  up [F]              finger F goes up
  tap X Y             down now, up in the next frame
  click NAME          tap the centre of the active UI element named NAME
                      (an error naming it if there is none)
  key NAME            a key goes down now, up in the next frame (r, space, escape ...)
  rdown X Y / rup     the secondary mouse button
  wheel DY            the mouse wheel
  size W H            the window becomes W x H pixels (a turned phone)
  screenshot PATH     a PNG of this frame
  dump PATH           the scene dump at the end of this frame
  quit                end after this frame
A malformed line stops the run before it starts, naming the line. Without
--frames, a run with a replay ends after its last command.

Scene dump: one JSON object
  "scene": {"name", "buildIndex"} of the active scene, "frame", "time", and
  "objects": every live object (persistent ones too) with "path" (names from the
  root joined by '/'), "scene", "tag", "layer", "active", "activeInHierarchy",
  "position" (world) and "components": each with "type", "enabled" and the
  public values that matter (UI texts, fill amounts, slider values ...).

Exit status: 0 done, 1 start-up failed (window, scene), 2 bad options or replay.
)";
}

}  // namespace sandsmash
