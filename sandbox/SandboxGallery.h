// The sandbox's gallery: eight slots in the data directory ("worlds/slot1.world"
// ... "slot8.world"), each shown with a thumbnail of its world and the date it
// was saved. In save mode a tap saves the current world into the slot (asking
// before replacing a full one); in load mode a tap on a full slot replaces the
// world. SHARE writes the world as a picture into "pictures/" and says where
// (a phone build hands that file to the platform's share sheet); in a page the
// picture goes to the share sheet (Web Share) or downloads, and is not kept.
//
// Element names (replays click by name): "SaveButton" (the top bar) opens the
// panel "GalleryPanel" in save mode; "SaveTabButton", "LoadTabButton",
// "Slot1Button" ... "Slot8Button", "ShareButton", "CloseGalleryButton"; the
// question "ReplacePanel" with "ReplaceButton" and "KeepButton". Failures show
// one message in "GalleryStatus" and one log line; a slot keeps its old world.
// "Saved in slot N" shows once the data folder is durable (platform::
// RequestPersist); until then "Saving...".
#pragma once

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/render/Image.h"

namespace sandsmash {

class GameObject;
class ParticleLogic;
class ParticleObject;
struct WorldPreview;
struct WorldSnapshot;

namespace ui {
class Image;
class Text;
}  // namespace ui

class SandboxGallery : public Component {
public:
    static constexpr int kSlots = 8;
    enum class Mode { Save, Load };

    // ---- scene data ----
    Handle<ParticleLogic> particleLogic;
    // Before a saved world opens: told its size, so the screen can switch to
    // the world size it fits (today's or the large one).
    std::function<void(int width, int height)> fitWorld;
    Handle<GameObject> panel;         // GalleryPanel
    Handle<GameObject> replacePanel;  // the question before replacing a full slot
    Handle<ui::Text> status;
    Handle<ui::Text> heading;
    Handle<ui::Image> saveTab, loadTab;
    struct SlotView {
        Handle<ui::Image> thumbnail;
        Handle<ui::Text> date;
        Handle<ui::Text> empty;
    };
    std::vector<SlotView> slots;
    std::string folder;  // where the slots live; empty: <data dir>/worlds

    // ---- state ----
    Mode mode = Mode::Save;
    int pendingSlot = 0;  // the full slot the question is about (1..8), 0 none

    // Button operations.
    void OpenSave();
    void OpenLoad();
    void SaveTab() { SetMode(Mode::Save); }
    void LoadTab() { SetMode(Mode::Load); }
    void Slot(int number);  // 1..8
    void ConfirmReplace();
    void KeepSlot();
    void Share();
    void Close();

    std::string SlotPath(int number) const;
    std::string SlotFolder() const;
    std::string PictureFolder() const;
    // Where the last SHARE wrote its picture (empty before one).
    const std::string& lastPicture() const { return lastPicture_; }
    // A slot's picture from the thumbnail at the front of its file (null when
    // the file stores none).
    static std::shared_ptr<Image> PreviewPicture(const WorldPreview& preview);
    // Temporary files of saves that never finished (a kill mid-save), removed
    // when the gallery opens; returns how many went.
    int RemoveStaleTemporaries() const;

    // The world as a picture: cells scaled up crisply under a title strip.
    static std::shared_ptr<Image> WorldPicture(const ParticleLogic& logic, int scale);

    // Reports a save once it is durable.
    void Update() override;

    const char* TypeName() const override { return "SandboxGallery"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void SetMode(Mode m);
    void Refresh();
    void SaveInto(int number);
    void Say(const std::string& text, bool error);
    std::shared_ptr<Image> Thumbnail(const WorldSnapshot& world) const;
    std::string lastPicture_;
    std::string lastStatus_;
    int savingSlot_ = 0;  // the slot written and not yet reported (0 none)
    long long saveTicket_ = 0;
};

}  // namespace sandsmash
