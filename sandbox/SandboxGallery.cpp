/*
 * Keeps sandbox worlds in numbered slot files, opens them again, and exports the current world as
 * a PNG picture. OpenSave and OpenLoad choose the mode, and Slot acts on it: a save into a full
 * slot waits in pendingSlot until ConfirmReplace or KeepSlot answers, while a load first lets
 * fitWorld choose the grid and then fills it from the file. SaveInto writes the file and asks for
 * it to be persisted, and Update reports the result once saveTicket_ is no longer pending. Refresh
 * rebuilds the slot views from what is on disk, so it runs after each mode change and each save
 * attempt.
 */
#include "sandbox/SandboxGallery.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Persist.h"
#include "engine/render/Font.h"
#include "engine/render/Shapes.h"
#include "engine/services/Settings.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "sandbox/WorldFile.h"
#include "sandsim/PngFile.h"
#include "sandsim/ParticleLogic.h"
#include "sandsim/ParticleManager.h"

namespace sandsmash {

namespace fs = std::filesystem;

namespace {

// An empty setting becomes ".", because joining "/worlds" to an empty string would point at the
// root of the file system.
std::string DataDir() {
    const std::string& dir = Settings::Current().dataDir;
    return dir.empty() ? std::string(".") : dir;
}

// A time of zero or less counts as unknown and gives empty text, as does a time that cannot be
// converted. The result is in the device's local time zone.
std::string DateText(int64_t seconds) {
    if (seconds <= 0) return "";
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return "";
    char text[32];
    std::strftime(text, sizeof text, "%b %d, %H:%M", &local);
    return text;
}

// The error_code overload turns a failed lookup into false instead of an exception. A directory
// that happens to carry a slot's name also counts as an empty slot.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

std::string SandboxGallery::SlotFolder() const { return folder.empty() ? DataDir() + "/worlds" : folder; }
// The pictures folder is a sibling of the slot folder: "./worlds" gives "./pictures".
std::string SandboxGallery::PictureFolder() const { return fs::path(SlotFolder()).parent_path().string() + "/pictures"; }
std::string SandboxGallery::SlotPath(int number) const {
    return SlotFolder() + "/slot" + std::to_string(number) + ".world";
}

int SandboxGallery::RemoveStaleTemporaries() const {
    // A save writes "slotN.world.tmp-<pid>" and renames it in the same frame, so
    // one this process left is stale, and so is one of a process that is gone.
    int removed = 0;
    std::error_code ec;
    // A missing folder sets ec, so the loop is skipped and the result is 0. An error while
    // stepping ends the scan the same way, without an exception.
    for (fs::directory_iterator it(SlotFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const size_t mark = name.find(".world.tmp-");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that keeps other files in the folder out of the deletion.
        if (name.rfind("slot", 0) != 0 || mark == std::string::npos) continue;
        // 11 is the length of ".world.tmp-", so "slot3.world.tmp-812" leaves "812".
        const std::string pid = name.substr(mark + 11);
        bool stale = true;
#ifndef __EMSCRIPTEN__
        // Another program's save in progress is left alone.
        char* rest = nullptr;
        // The suffix must be a whole positive number to count as a process. Signal 0 delivers
        // nothing and only asks whether that process exists; EPERM means it does but belongs to
        // another user. This process's own number is excluded, so its leftovers are removed too.
        const long owner = std::strtol(pid.c_str(), &rest, 10);
        if (!pid.empty() && *rest == '\0' && owner > 0 && owner != ::getpid() &&
            (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM))
            stale = false;
#endif
        std::error_code removeError;
        // A failed removal returns false, so the file is neither counted nor logged and the next
        // opening tries again.
        if (stale && fs::remove(it->path(), removeError)) {
            ++removed;
            Log::Info("Sandbox gallery: removed %s, left by a save that did not finish", LogField(name).c_str());
        }
    }
    return removed;
}

// SetMode already rereads the slots, so the cleaning has to come first. The empty message clears
// what an earlier visit left in the status line.
void SandboxGallery::OpenSave() {
    RemoveStaleTemporaries();
    if (GameObject* p = panel.Get()) p->SetActive(true);
    SetMode(Mode::Save);
    Say("", false);
}

void SandboxGallery::OpenLoad() {
    RemoveStaleTemporaries();
    if (GameObject* p = panel.Get()) p->SetActive(true);
    SetMode(Mode::Load);
    Say("", false);
}

// Dropping the question first also resets pendingSlot; otherwise the replace panel would still be
// up when the gallery is opened again.
void SandboxGallery::Close() {
    KeepSlot();
    if (GameObject* p = panel.Get()) p->SetActive(false);
}

// Switching tabs rereads the slot files through Refresh. Each handle is tested because a scene may
// leave an element out.
void SandboxGallery::SetMode(Mode m) {
    mode = m;
    if (ui::Text* h = heading.Get()) h->text = m == Mode::Save ? "SAVE YOUR WORLD" : "OPEN A WORLD";
    // The chosen tab is filled; the other is pale, so its label takes the fill's colour to stay readable.
    auto paint = [](const Handle<ui::Image>& tab, bool chosen) {
        ui::Image* t = tab.Get();
        if (!t) return;
        t->color = chosen ? ui::Theme::primary : ui::Theme::track;
        if (auto* label = t->gameObject()->GetComponentInChildren<ui::Text>())
            label->color = chosen ? ui::Theme::white : ui::Theme::primary;
    };
    paint(saveTab, m == Mode::Save);
    paint(loadTab, m == Mode::Load);
    Refresh();
}

// Numbers outside 1..kSlots are ignored. The file on disk decides whether a slot is full, not what
// Refresh showed last.
void SandboxGallery::Slot(int number) {
    if (number < 1 || number > kSlots) return;
    if (mode == Mode::Save) {
        if (Exists(SlotPath(number))) {
            pendingSlot = number;
            if (GameObject* q = replacePanel.Get()) q->SetActive(true);
            return;
        }
        SaveInto(number);
        return;
    }
    if (!Exists(SlotPath(number))) {
        Say("This slot is empty", false);
        return;
    }
    ParticleLogic* logic = particleLogic.Get();
    if (!logic) return;
    std::string error;
    // The grid has to have its final size before the cells arrive, because ApplyWorld centres and
    // crops to the grid it finds. That costs a second read of the file. If this first read fails
    // the grid is left alone, and the load below reports the problem.
    if (fitWorld) {
        WorldSnapshot saved;
        if (ReadWorldFile(SlotPath(number), saved, error)) fitWorld(saved.width, saved.height);
    }
    // The whole file is decoded and checked before a cell is changed, so a damaged file leaves the
    // painted world in place.
    if (!LoadWorldFile(SlotPath(number), *logic, error)) {
        Log::Error("Sandbox gallery: %s", error.c_str());
        Say("That world could not be opened: it is damaged or not a sandbox world", true);
        return;
    }
    Log::Info("Sandbox gallery: opened slot %d", number);
    Close();
}

// The number is copied first because KeepSlot zeroes pendingSlot. A second tap then finds 0 and
// saves nothing.
void SandboxGallery::ConfirmReplace() {
    const int number = pendingSlot;
    KeepSlot();
    if (number) SaveInto(number);
}

// Besides answering the question with no, this is how Close and ConfirmReplace dismiss it.
void SandboxGallery::KeepSlot() {
    pendingSlot = 0;
    if (GameObject* q = replacePanel.Get()) q->SetActive(false);
}

void SandboxGallery::SaveInto(int number) {
    ParticleLogic* logic = particleLogic.Get();
    if (!logic || !logic->isSetUp()) return;
    std::error_code ec;
    fs::create_directories(SlotFolder(), ec);
    std::string error;
    // When the folder could not be made, ec stops the write from being tried, and the log line
    // takes its text from ec because error is still empty.
    if (ec || !SaveWorldFile(SlotPath(number), *logic, static_cast<int64_t>(std::time(nullptr)), error)) {
        Log::Error("Sandbox gallery: could not save slot %d: %s", number, ec ? ec.message().c_str() : error.c_str());
        Say("Could not save: the storage is full or read-only. Slot " + std::to_string(number) + " is unchanged.",
            true);
        Refresh();
        return;
    }
    // Said once the data folder is durable (in a page: copied to the browser's storage).
    savingSlot_ = number;
    // There is one slot number and one ticket, so a save made while another is pending takes over
    // the report.
    saveTicket_ = platform::RequestPersist();
    Refresh();
    Say("Saving...", false);
    // Called directly so that a request already settled replaces "Saving..." at once. It has to
    // follow Say, or "Saving..." would overwrite the result.
    Update();
}

void SandboxGallery::Update() {
    if (!savingSlot_) return;
    const platform::PersistState state = platform::PersistStateOf(saveTicket_);
    if (state == platform::PersistState::Pending) return;
    const int number = savingSlot_;
    // Cleared before either outcome is reported, so one save gives one message.
    savingSlot_ = 0;
    if (state == platform::PersistState::Failed) {
        Log::Error("Sandbox gallery: slot %d was written but could not be stored", number);
        Say("Could not keep slot " + std::to_string(number) + ": the storage refused it.", true);
        return;
    }
    Log::Info("Sandbox gallery: saved slot %d", number);
    Say("Saved in slot " + std::to_string(number), false);
}

#ifdef __EMSCRIPTEN__
namespace {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"  // EM_ASM's $0 arguments
// The picture file goes to the phone's share sheet or downloads (web/platform.js);
// 1: the share sheet, 2: a download.
int HandOver(const std::string& path, const std::string& name) {
    // The strings reach the script as addresses in the program's memory, which UTF8ToString reads,
    // so both must stay alive until the call returns.
    return EM_ASM_INT({ return Module["sandsmashSharePicture"](UTF8ToString($0), UTF8ToString($1)); }, path.c_str(),
                      name.c_str());
}
#pragma clang diagnostic pop
}  // namespace
#endif

void SandboxGallery::Share() {
    ParticleLogic* logic = particleLogic.Get();
    if (!logic || !logic->isSetUp()) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    // The name is the local time down to the second, 27 characters in all, so two shares within
    // one second use the same path.
    std::strftime(name, sizeof name, "sandbox-%Y%m%d-%H%M%S.png", &local);
    std::error_code ec;
#ifdef __EMSCRIPTEN__
    // In a page the picture is handed over, never kept in the game's storage.
    const std::string path = std::string("/tmp/") + name;
#else
    fs::create_directories(PictureFolder(), ec);
    const std::string path = PictureFolder() + "/" + name;
#endif
    std::string error;
    // Scale 3 draws a 200x350 world as 600 pixels wide and 350 * 3 + 42 = 1092 high, the last 42
    // being the title strip.
    auto picture = WorldPicture(*logic, 3);
    if (ec || !picture || !WritePng(*picture, path, 1, &error)) {
        Log::Error("Sandbox gallery: could not write the picture %s: %s", path.c_str(),
                   ec ? ec.message().c_str() : error.c_str());
        Say("Could not write the picture: the storage is full or read-only", true);
        return;
    }
#ifdef __EMSCRIPTEN__
    const int how = HandOver(path, name);
    Log::Info("Sandbox gallery: handed the picture %s to the %s", name, how == 1 ? "share sheet" : "browser's downloads");
    Say(how == 1 ? std::string("Choose where to share the picture") : std::string("Picture downloaded: ") + name, false);
#else
    // On a phone this file goes to the platform's share sheet.
    lastPicture_ = path;
    Log::Info("Sandbox gallery: wrote the picture %s", path.c_str());
    Say("Picture saved to " + path, false);
#endif
}

// The text is remembered even when no status element is attached, so DumpFields can still report
// it.
void SandboxGallery::Say(const std::string& text, bool error) {
    lastStatus_ = text;
    if (ui::Text* s = status.Get()) {
        s->text = text;
        s->color = error ? ui::Theme::danger : ui::Theme::inkSoft;
    }
}

void SandboxGallery::Refresh() {
    // Views are counted from 0 and files from 1. A scene with fewer than kSlots views fills just
    // those it has.
    for (int i = 0; i < int(slots.size()) && i < kSlots; ++i) {
        const SlotView& v = slots[i];
        WorldPreview preview;
        std::string error;
        const std::string path = SlotPath(i + 1);
        const bool full = Exists(path);
        // The front of the file is enough; only a file of the first version,
        // which keeps no thumbnail there, is read whole.
        bool ok = full && ReadWorldPreview(path, preview, error);
        std::shared_ptr<Image> picture = ok ? PreviewPicture(preview) : nullptr;
        if (ok && !picture) {
            // preview keeps the date it read from the front of the file, so the date line below
            // works on this path as well.
            WorldSnapshot world;
            ok = ReadWorldFile(path, world, error);
            if (ok) picture = Thumbnail(world);
        }
        if (full && !ok) Log::Warning("Sandbox gallery: %s", error.c_str());
        if (ui::Image* t = v.thumbnail.Get()) {
            t->sprite = ok && picture ? Shapes::SpriteOf(picture) : nullptr;
            t->color = ok ? Rgba::White() : ui::Theme::track;
        }
        // Three outcomes: a readable world shows its date, a file that cannot be read shows
        // "DAMAGED" with "?" in the picture's place, and a missing file shows "EMPTY" and no date.
        if (ui::Text* d = v.date.Get()) d->text = ok ? DateText(preview.savedAt) : full ? "DAMAGED" : "";
        if (ui::Text* e = v.empty.Get()) e->gameObject()->SetActive(!ok);
        if (ui::Text* e = v.empty.Get()) e->text = full ? "?" : "EMPTY";
    }
}

std::shared_ptr<Image> SandboxGallery::PreviewPicture(const WorldPreview& preview) {
    const int tw = preview.thumbnailWidth, th = preview.thumbnailHeight;
    // A preview without a thumbnail, or with a pixel count that does not match its sides, gives
    // null; Refresh then falls back to reading the whole world.
    if (tw < 1 || th < 1 || preview.thumbnail.size() != size_t(tw) * th) return nullptr;
    auto image = std::make_shared<Image>(tw, th);
    image->filterMode = FilterMode::Point;
    const uint16_t* p = preview.thumbnail.data();
    // Each pixel holds 5 bits of red, 6 of green and 5 of blue from the top down. 0xF800 gives 31
    // / 31 = 1 for red and 0 for the others.
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x, ++p)
            image->SetPixel(x, y, Rgba{(*p >> 11) / 31.0f, ((*p >> 5) & 63) / 63.0f, (*p & 31) / 31.0f, 1});
    image->Apply();
    return image;
}

std::shared_ptr<Image> SandboxGallery::Thumbnail(const WorldSnapshot& world) const {
    const ParticleLogic* logic = particleLogic.Get();
    const int tw = std::min(world.width, 100);
    // The height keeps the world's proportions: 400x700 becomes 100x175. The lower bound of 1
    // matters for very flat worlds, where 5 * 100 / 1000 would round to 0.
    const int th = std::max(1, world.height * tw / std::max(1, world.width));
    auto image = std::make_shared<Image>(tw, th);
    image->filterMode = FilterMode::Point;
    // Entry 0 stands for an empty cell and stays null. A material name with no match here stays
    // null too, so its cells are drawn like air.
    std::vector<const ParticleObject*> byIndex(world.materials.size() + 1, nullptr);
    if (logic)
        for (size_t i = 0; i < world.materials.size(); ++i)
            for (const ParticleObject* m : logic->particleObjects)
                if (m && m->name == world.materials[i]) byIndex[i + 1] = m;
    const ParticleManager* registry = ParticleManager::instance.Get();
    const ParticleObject* air = registry ? registry->airParticleObject : nullptr;
    const Rgba background = logic ? logic->backGroundColor : Rgba::Black();
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            // Takes one cell per pixel without blending: at 400 cells across 100 pixels, x = 99
            // reads column 396.
            const int cx = x * world.width / tw, cy = y * world.height / th;
            const WorldSnapshot::Cell& c = world.cells[size_t(cy) * world.width + cx];
            const ParticleObject* m = byIndex[c.material];
            Rgba color = background;
            // Textures are sampled at the cell's own position in the grid, not the thumbnail's, so
            // the pattern lines up with the world. Plain materials use the cell's stored pick
            // along their gradient.
            if (!m && air && air->texture) color = air->texture->GetPixel(cx, cy);
            else if (m && m->texture) color = m->texture->GetPixel(cx, cy);
            else if (m) color = m->colors.Evaluate(c.gradientColor);
            color.a = 1;
            image->SetPixel(x, y, color);
        }
    image->Apply();
    return image;
}

std::shared_ptr<Image> SandboxGallery::WorldPicture(const ParticleLogic& logic, int scale) {
    if (!logic.texture || scale < 1) return nullptr;
    const Image& world = *logic.texture;
    const int strip = 14 * scale;
    const int w = world.width() * scale, h = world.height() * scale + strip;
    auto image = std::make_shared<Image>(w, h);
    // Integer division repeats each cell over a scale x scale square, which keeps its edges sharp.
    for (int y = 0; y < world.height() * scale; ++y)
        for (int x = 0; x < w; ++x) image->SetPixel(x, y, world.GetPixel(x / scale, y / scale));
    // The title strip along the top, in the top bar's colour.
    const Rgba bar = Rgba::Hex(0x241F48);
    for (int y = h - strip; y < h; ++y)
        for (int x = 0; x < w; ++x) image->SetPixel(x, y, bar);
    if (auto title = Fonts::Render("SANDSMASH SANDBOX", FontStyle::Bold, strip * 2 / 3, 0, TextAlign::Left)) {
        const int x0 = scale * 4, y0 = h - strip + (strip - title->height()) / 2;
        for (int y = 0; y < title->height(); ++y)
            for (int x = 0; x < title->width() && x0 + x < w; ++x) {
                const Rgba t = title->GetPixel(x, y);
                const int py = y0 + y;
                // Title rows that fall outside the strip are dropped, so a font taller than the
                // strip neither covers the world nor writes past the image.
                if (py < h - strip || py >= h || t.a <= 0) continue;
                const Rgba under = image->GetPixel(x0 + x, py);
                image->SetPixel(x0 + x, py, Rgba::Lerp(under, Rgba{1, 1, 1, 1}, t.a));
            }
    }
    image->Apply();
    return image;
}

void SandboxGallery::DumpFields(nlohmann::json& out) const {
    out["mode"] = mode == Mode::Save ? "Save" : "Load";
    out["pendingSlot"] = pendingSlot;
    out["status"] = lastStatus_;
    out["lastPicture"] = lastPicture_;
    std::vector<bool> full;
    // Looks at the disk on each dump; entry 0 of the list is slot 1.
    for (int i = 1; i <= kSlots; ++i) full.push_back(Exists(SlotPath(i)));
    out["fullSlots"] = full;
}

}  // namespace sandsmash
