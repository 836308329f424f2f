// Saved worlds: a round trip resumes exactly, bad files are refused without
// touching the world, other sizes are centred, writes are whole or nothing.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <utility>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Persist.h"
#include "sandbox/SandboxGallery.h"
#include "sandbox/WorldFile.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/ParticleLogic.h"
#include "sandsim/SandWorld.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

// Saves small sand worlds, loads the files into other worlds and compares the two by hash, by
// pixel and by single cells. SetUp loads the material library first, because MakeWorld, Type and
// BusyWorld draw on it, and a test's worlds share it so that type numbers agree between them. Bad
// input is made by encoding a real world and editing its bytes, with the checksum renewed where a
// different check has to answer. The gallery tests choose a mode with OpenSave or OpenLoad, then
// pick a Slot, and read the outcome from the dumped status and the log.
class WorldFileTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        library = MaterialLibrary::LoadDefault();
    }
    ParticleLogic* MakeWorld(int w, int h) {
        SandWorldDef def;
        def.simWidth = w;
        def.simHeight = h;
        def.materials = library->ListWithout("Air");
        def.air = library->Find("Air");
        def.library = library;
        def.withSprite = false;
        return CreateSandWorld(def).logic;
    }
    // The result of Find is dereferenced unchecked, so the name has to be one the default library
    // holds.
    uint8_t Type(const char* name) const { return library->Find(name)->type; }
    // A busy world: sand and water falling, fire on a tree, smoke and steam about.
    ParticleLogic* BusyWorld(int w = 100, int h = 75) {
        ParticleLogic* logic = MakeWorld(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // One draw per cell is tested against rising limits, so each share is the gap
                // between two of them: 0.32 falls between 0.3 and 0.35 and gives Tree, a 5% share.
                // From 0.42 up, 58% of the cells, nothing is created.
                const float r = Random::Value();
                const char* m = r < 0.15f ? "Sand" : r < 0.3f ? "Water" : r < 0.35f ? "Tree" : r < 0.38f ? "Fire"
                              : r < 0.4f ? "Smoke" : r < 0.42f ? "Gas" : nullptr;
                if (m) logic->CreateParticle(Type(m), x, y);
            }
        // The steps let materials move and age, so a save has to carry the state of running cells
        // and not just their types.
        for (int i = 0; i < 30; ++i) logic->ParticlePhysicsStep();
        return logic;
    }
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, not a failure.
    std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary, so the file is flushed and closed before the function returns and
    // can be read at once. Existing content is replaced; the folder must already exist, and a
    // failed write is not reported here.
    void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Reseeding before the first step gives each world the same run of random numbers. Without it
    // the second world would go on from where the first one stopped drawing, and equal worlds
    // would end with different hashes.
    static uint64_t Steps(ParticleLogic& logic, int n) {
        Random::InitState(99);
        for (int i = 0; i < n; ++i) logic.ParticlePhysicsStep();
        return WorldHash(logic);
    }

    std::shared_ptr<MaterialLibrary> library;
};

TEST_F(WorldFileTest, ARoundTripResumesExactly) {
    ParticleLogic* a = BusyWorld();
    const std::string path = temp->File("slot.world");
    std::string error;
    ASSERT_TRUE(SaveWorldFile(path, *a, 1766534400, error)) << error;
    const uint64_t saved = WorldHash(*a);

    ParticleLogic* b = MakeWorld(100, 75);
    ASSERT_TRUE(LoadWorldFile(path, *b, error)) << error;
    EXPECT_EQ(WorldHash(*b), saved);
    ASSERT_TRUE(a->texture && b->texture);
    int differ = 0;
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x) differ += !(a->texture->GetPixel(x, y) == b->texture->GetPixel(x, y));
    EXPECT_EQ(differ, 0) << "the picture is redrawn whole";
    // The two calls may run in either order, as each one seeds the generator for itself. Equal
    // hashes after 100 further steps show that nothing the simulation depends on was lost in the
    // file.
    EXPECT_EQ(Steps(*a, 100), Steps(*b, 100));

    WorldSnapshot info;
    ASSERT_TRUE(ReadWorldFile(path, info, error)) << error;
    EXPECT_EQ(info.savedAt, 1766534400);
    EXPECT_EQ(info.materials.front(), "Sand");
    // The limit is 12 bytes per cell, 90,000 bytes for this world, with header and thumbnail
    // counted in.
    EXPECT_LT(Bytes(path).size(), size_t(100 * 75 * 12)) << "runs keep a busy world small";
}

// Counters are saved as 32-bit values, and any of them loads back as it was.
TEST_F(WorldFileTest, CountersOfAnyValueLoadExactly) {
    ParticleLogic* a = MakeWorld(50, 50);
    // -32768 and 32767 are the last values that fit 16 bits; the other four lie outside that
    // range.
    const int32_t values[] = {INT32_MIN, -40000, 40000, INT32_MAX, -32768, 32767};
    for (int k = 0; k < 6; ++k) {
        a->CreateParticle(Type("Sand"), 10 + k, 10);
        ParticleRef p = a->particles(10 + k, 10);
        // Each counter takes the list from a different starting point, so over the six cells every
        // counter meets every value once. Cell 0 gets INT32_MIN, -40000, 40000 and INT32_MAX; as
        // the four differ, two counters swapped in the file would show.
        p.framesWaited = values[k];
        p.freshSpread = values[(k + 1) % 6];
        p.lifeTime = values[(k + 2) % 6];
        p.totalLifeTime = values[(k + 3) % 6];
    }
    const std::string path = temp->File("wide.world");
    std::string error;
    ASSERT_TRUE(SaveWorldFile(path, *a, 1766534400, error)) << error;
    ParticleLogic* b = MakeWorld(50, 50);
    ASSERT_TRUE(LoadWorldFile(path, *b, error)) << error;
    for (int k = 0; k < 6; ++k) {
        const Particle p = std::as_const(b->particles)(10 + k, 10);
        EXPECT_EQ(p.framesWaited, values[k]) << k;
        EXPECT_EQ(p.freshSpread, values[(k + 1) % 6]) << k;
        EXPECT_EQ(p.lifeTime, values[(k + 2) % 6]) << k;
        EXPECT_EQ(p.totalLifeTime, values[(k + 3) % 6]) << k;
    }
    EXPECT_EQ(WorldHash(*b), WorldHash(*a));
}

// Every refused file leaves the world as it was.
TEST_F(WorldFileTest, BadFilesAreRefusedWithOneReasonAndChangeNothing) {
    ParticleLogic* source = BusyWorld(50, 50);
    const std::string good = EncodeWorld(CaptureWorld(*source, 7));
    // Drops the last four bytes, computes the CRC-32 of the rest bit by bit and appends it. The
    // input must have at least four bytes, or the new size would wrap round. With a matching
    // checksum, an edited file has to be refused for its content.
    auto withCrc = [](std::string bytes) {  // a change with the checksum made right again
        bytes.resize(bytes.size() - 4);
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        c ^= 0xFFFFFFFFu;
        // The lowest byte goes first: a sum of 0x11223344 is appended as 44 33 22 11.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(c >> (8 * i)));
        return bytes;
    };
    // Header fields after the magic (8) and version (2): width 10, height 14, chunk width 18.
    auto patch = [](std::string b, size_t at, uint32_t v) {
        // Overwrites four bytes, lowest first, and keeps the length: 100000 is 0x000186A0 and is
        // written as A0 86 01 00.
        const char le[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return b.replace(at, 4, le, 4);
    };
    auto patch32 = [&](size_t at, uint32_t v) { return withCrc(patch(good, at, v)); };
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string wrongVersion = good;
    // This is the low byte of the version field. The checksum is left stale on purpose: the
    // expected reason names the version, so the version has to be judged before the checksum.
    wrongVersion[8] = 9;
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    // Each reason is a part of the expected message. TruncatedHeader ends two bytes into the width
    // field. ChunkBiggerThanWorld sets a chunk width of 51 in a world 50 wide. CellsCutShort loses
    // 40 bytes of content, since withCrc strips four more bytes than the cut and then adds a fresh
    // checksum. In TrailingData the extra bytes go in front of the old checksum, which withCrc
    // then replaces, so the sum covers them and the reader has to notice the surplus itself.
    const Case cases[] = {
        {"Empty", "", "not a sandbox world file"},
        {"ForeignFile", "\x89PNG\r\n\x1a\n....................", "not a sandbox world file"},
        {"WrongVersion", wrongVersion, "world file version 9 is not supported"},
        {"Truncated", good.substr(0, good.size() / 3), "damaged"},
        {"TruncatedHeader", good.substr(0, 12), "truncated"},
        {"BitFlip", flipped, "damaged"},
        {"AbsurdWidth", patch32(10, 100000), "size is out of range"},
        {"ZeroHeight", patch32(14, 0), "size is out of range"},
        {"HugeArea", withCrc(patch(patch(good, 10, 2048), 14, 2048)), "size is out of range"},
        {"ChunkBiggerThanWorld", patch32(18, 51), "size is out of range"},
        {"CellsCutShort", withCrc(good.substr(0, good.size() - 40)), "truncated"},
        {"TrailingData", withCrc(good.substr(0, good.size() - 4) + "junk" + good.substr(good.size() - 4)),
         "data after the cells"},
    };
    ParticleLogic* world = MakeWorld(50, 50);
    // One grain makes the world differ from an empty one, so a load that cleared it before
    // refusing the file would change the hash.
    world->CreateParticle(Type("Sand"), 5, 5);
    const uint64_t before = WorldHash(*world);
    for (const Case& c : cases) {
        const std::string path = temp->File(std::string(c.name) + ".world");
        WriteBytes(path, c.bytes);
        std::string error;
        EXPECT_FALSE(LoadWorldFile(path, *world, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
        EXPECT_EQ(WorldHash(*world), before) << c.name;
    }
    // No single flipped bit anywhere gets through, and none crashes the reader.
    for (size_t at = 0; at < good.size(); at += std::max<size_t>(1, good.size() / 300))
        for (int bit = 0; bit < 8; bit += 3) {
            // Each try starts from a fresh copy, so exactly one bit differs. The tries are a
            // sample: bits 0, 3 and 6 at some 300 offsets spread over the file. A file of 20,000
            // bytes is probed at every 66th byte.
            std::string b = good;
            b[at] ^= static_cast<char>(1 << bit);
            WorldSnapshot out;
            std::string error;
            EXPECT_FALSE(DecodeWorld(b, out, error)) << "byte " << at << " bit " << bit;
        }
}

TEST_F(WorldFileTest, AMaterialThisBuildLacksBecomesEmptyWithOneLogLine) {
    ParticleLogic* world = MakeWorld(40, 40);
    for (int x = 0; x < 40; ++x) world->CreateParticle(Type("Sand"), x, 0), world->CreateParticle(Type("Water"), x, 1);
    // Renaming the entry in the snapshot, before encoding, yields a well-formed file with a right
    // checksum. The Water cells then belong to a name the library lacks, which shows that loading
    // matches materials by name and not by type number.
    WorldSnapshot snap = CaptureWorld(*world, 0);
    for (std::string& name : snap.materials)
        if (name == "Water") name = "Plasma";
    const std::string path = temp->File("old.world");
    WriteBytes(path, EncodeWorld(snap));
    ParticleLogic* other = MakeWorld(40, 40);
    std::string error;
    ASSERT_TRUE(LoadWorldFile(path, *other, error)) << error;
    EXPECT_EQ(CountParticles(*other)[Type("Sand")], 40);
    EXPECT_EQ(CountParticles(*other)[Type("Water")], 0);
    EXPECT_EQ(other->particles(3, 1).type, 0);
    int lines = 0;
    // Forty cells are affected, yet one warning is expected, so the report has to be made per
    // material and not per cell.
    for (const std::string& l : log->Texts(LogLevel::Warning)) lines += l.find("\"Plasma\"") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(WorldFileTest, AnotherSizeIsCentredAndCroppedOrPadded) {
    ParticleLogic* small = MakeWorld(50, 50);
    small->CreateParticle(Type("Solid"), 25, 25);
    small->CreateParticle(Type("Solid"), 0, 0);
    const std::string path = temp->File("s.world");
    std::string error;
    ASSERT_TRUE(SaveWorldFile(path, *small, 0, error)) << error;

    ParticleLogic* wide = MakeWorld(100, 50);
    ASSERT_TRUE(LoadWorldFile(path, *wide, error)) << error;
    // The 50 spare columns are split evenly, so everything moves 25 to the right: x 25 lands on
    // 50, and the corner grain on 25. The heights are equal, so y stays.
    EXPECT_EQ(wide->particles(50, 25).type, Type("Solid"));
    EXPECT_EQ(wide->particles(25, 0).type, Type("Solid"));
    EXPECT_EQ(CountParticles(*wide)[0], 100 * 50 - 2);

    ParticleLogic* tiny = MakeWorld(25, 25);
    ASSERT_TRUE(LoadWorldFile(path, *tiny, error)) << error;
    // Here the shift is half of -25, rounded down to -13: cell 25 lands on 12, and the corner at 0
    // would land on -13, outside the world. Rounding towards zero would put the grain on 13
    // instead.
    EXPECT_EQ(tiny->particles(12, 12).type, Type("Solid"));  // the corner grain is cropped away
    EXPECT_EQ(CountParticles(*tiny)[Type("Solid")], 1);
}

TEST_F(WorldFileTest, AFailedWriteKeepsTheOldWorld) {
    ParticleLogic* world = BusyWorld(50, 50);
    namespace fs = std::filesystem;
    const fs::path dir = temp->path() / "worlds";
    fs::create_directories(dir);
    const std::string path = (dir / "slot1.world").string();
    std::string error;
    ASSERT_TRUE(SaveWorldFile(path, *world, 1, error)) << error;
    // Taken after the good save, as the reference for what must survive. The second save has
    // another time, 2 instead of 1, so its bytes would differ if it got through.
    const std::string old = Bytes(path);
    world->ParticlePhysicsStep();
    // A read-only folder (root ignores permissions: then a folder that is a file).
    std::string blocked = path;
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // A path below a regular file cannot be created by any user, so the save fails for root too.
    if (::geteuid() == 0) blocked = path + "/inside-a-file.world";
    EXPECT_FALSE(SaveWorldFile(blocked, *world, 2, error));
    EXPECT_FALSE(error.empty());
    // Write permission has to come back, or the folder's contents could not be deleted when the
    // test is over.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Bytes(path), old);
    int files = 0;
    for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file left behind";
}

// The gallery on storage it cannot write: one message on screen, one error line,
// and nothing else changes.
TEST_F(WorldFileTest, TheGallerySaysSoWhenItCannotSave) {
    ParticleLogic* world = BusyWorld(50, 50);
    // A regular file stands where the parent of the gallery's folder should be, so the folder
    // cannot be created, whatever the user's permissions.
    WriteBytes(temp->File("not-a-folder"), "x");
    auto* gallery = GameObject::Create("Gallery")->AddComponent<SandboxGallery>();
    gallery->particleLogic = world;
    gallery->folder = temp->File("not-a-folder") + "/worlds";
    gallery->OpenSave();
    gallery->Slot(2);
    nlohmann::json dump;
    gallery->DumpFields(dump);
    EXPECT_EQ(dump["status"], "Could not save: the storage is full or read-only. Slot 2 is unchanged.");
    EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u);
    // Slots are numbered from 1 and the dumped list from 0, so index 1 is the slot 2 that was just
    // tried.
    EXPECT_EQ(dump["fullSlots"][1], false);
    // Opening an empty slot says so and changes nothing.
    const uint64_t before = WorldHash(*world);
    gallery->OpenLoad();
    gallery->Slot(3);
    gallery->DumpFields(dump);
    EXPECT_EQ(dump["status"], "This slot is empty");
    EXPECT_EQ(WorldHash(*world), before);
}

// A save says "Saved" only once the data folder is durable (in a page, once the
// copy to the browser's storage ended), and says so when that copy failed.
TEST_F(WorldFileTest, TheGallerySaysSavedOnlyOnceTheSlotIsDurable) {
    ParticleLogic* world = BusyWorld(50, 50);
    auto* gallery = GameObject::Create("Gallery")->AddComponent<SandboxGallery>();
    gallery->particleLogic = world;
    gallery->folder = temp->File("worlds");
    platform::SetManualPersistForTests(true);
    // The destructor restores the normal mode however the test is left, even by an exception from
    // the JSON access. Otherwise saves in later tests of this process would wait for a report that
    // does not come.
    struct Reset {
        ~Reset() { platform::SetManualPersistForTests(false); }
    } reset;
    const auto status = [&] {
        nlohmann::json dump;
        gallery->DumpFields(dump);
        return dump["status"].get<std::string>();
    };
    struct Case {
        int slot;
        bool stored;
        const char* said;
    };
    for (const Case c : {Case{1, true, "Saved in slot 1"}, Case{2, false, "Could not keep slot 2: the storage refused it."}}) {
        gallery->OpenSave();
        gallery->Slot(c.slot);
        EXPECT_EQ(status(), "Saving...");
        gallery->Update();
        EXPECT_EQ(status(), "Saving...") << "reported before the copy ended";
        // The current request count names the latest request, the one this slot's save has just
        // made, so the report answers that save.
        platform::ReportPersisted(platform::persistRequests(), c.stored);
        gallery->Update();
        EXPECT_EQ(status(), c.said);
    }
    // The one error belongs to the refused slot 2; the save to slot 1 must log none.
    EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u);
}

// A kill mid-save leaves "slotN.world.tmp-<pid>": opening the gallery removes
// those of this process and of processes that are gone, not another running
// program's, nor anything else in the folder.
TEST_F(WorldFileTest, OpeningTheGalleryRemovesTheTemporariesOfUnfinishedSaves) {
    auto* gallery = GameObject::Create("Gallery")->AddComponent<SandboxGallery>();
    gallery->particleLogic = BusyWorld(50, 50);
    gallery->folder = temp->File("worlds");
    std::filesystem::create_directories(gallery->folder);
    // A name with this process's own number counts as a leftover as well, since no save is under
    // way while the gallery opens.
    const std::string mine = gallery->SlotPath(1) + ".tmp-" + std::to_string(::getpid());
    const std::string gone = gallery->SlotPath(3) + ".tmp-999999999";
    const std::string running = gallery->SlotPath(4) + ".tmp-1";  // the init process never ends
    const std::string other = gallery->folder + "/notes.txt";
    for (const std::string& path : {mine, gone, running, other}) WriteBytes(path, "half a world");
    gallery->OpenLoad();
    EXPECT_FALSE(std::filesystem::exists(mine));
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(log->Count("Sandbox gallery: removed slot3.world.tmp-999999999, left by a save that did not finish"), 1);
    // Opening the gallery has already done the removal, so a second pass finds nothing. The file
    // of the running process is still there and is not counted.
    EXPECT_EQ(gallery->RemoveStaleTemporaries(), 0);
}

// The thumbnail and the header sit at the front of the file: the gallery reads
// them alone (the rest of the file is not needed), and they are what the world
// showed when it was saved.
TEST_F(WorldFileTest, TheGalleryPreviewIsTheFrontOfTheFile) {
    ParticleLogic* world = BusyWorld(300, 150);
    const std::string path = temp->File("slot1.world");
    std::string error;
    ASSERT_TRUE(SaveWorldFile(path, *world, 1234567, error)) << error;
    const std::string bytes = Bytes(path);
    WorldSnapshot whole;
    ASSERT_TRUE(DecodeWorld(bytes, whole, error)) << error;
    // The thumbnail keeps the world's shape: 300x150 is twice as wide as high, and so is 128x64.
    EXPECT_EQ(whole.thumbnailWidth, 128);
    EXPECT_EQ(whole.thumbnailHeight, 64);
    // The header takes 34 bytes, the thumbnail's size 4, its pixels 2 * 128 * 64 = 16,384 and the
    // section's own checksum 4, which makes 16,426.
    const size_t front = 8 + 2 + 16 + 8 + 4 + 2 * 128 * 64 + 4;
    // Only the front: the preview reads; the world does not.
    WriteBytes(path, bytes.substr(0, front));
    WorldPreview preview;
    ASSERT_TRUE(ReadWorldPreview(path, preview, error)) << error;
    EXPECT_EQ(preview.width, 300);
    EXPECT_EQ(preview.height, 150);
    EXPECT_EQ(preview.savedAt, 1234567);
    EXPECT_EQ(preview.thumbnail, whole.thumbnail);
    EXPECT_FALSE(ReadWorldFile(path, whole, error));
    // The thumbnail is the world's picture, sampled.
    const Rgba c = world->texture->GetPixel(10 * 300 / 128, 20 * 150 / 64);
    // Thumbnail pixel (10, 20) is compared with world pixel (23, 46), from 3000 / 128 and 3000 /
    // 64 rounded down. The world has not stepped since the save, so its texture still shows the
    // saved picture.
    const uint16_t px = preview.thumbnail[20 * 128 + 10];
    // A pixel packs 5 bits of red, 6 of green and 5 of blue, red on top. Rounding to a level may
    // be off by half a step, and the extra 0.01 allows for float error: red 0.5 is 15.5 levels, so
    // 15 and 16 both pass.
    EXPECT_NEAR(px >> 11, c.r * 31, 0.51);
    EXPECT_NEAR((px >> 5) & 63, c.g * 63, 0.51);
    EXPECT_NEAR(px & 31, c.b * 31, 0.51);
    // A damaged front is refused by its own checksum.
    std::string damaged = bytes.substr(0, front);
    // The pixels start at byte 38, so this damages the picture and leaves the size fields intact;
    // the checksum alone can tell.
    damaged[40] ^= 0x55;
    EXPECT_FALSE(DecodeWorldPreview(damaged, preview, error));
    EXPECT_EQ(error, "the file is damaged (checksum mismatch)");
}

// Files of the first version (no thumbnail at the front) still load, and the
// gallery still shows them, from the whole file.
TEST_F(WorldFileTest, AFileOfTheFirstVersionStillLoadsAndShows) {
    ParticleLogic* world = BusyWorld(60, 40);
    WorldSnapshot saved = CaptureWorld(*world, 99);
    const std::string v2 = EncodeWorld(saved);
    // The same world as the first version wrote it: no preview section, version 1.
    const size_t header = 8 + 2 + 16 + 8;
    const size_t preview = 4 + 2 * size_t(saved.thumbnailWidth) * saved.thumbnailHeight + 4;
    // Joins the header to what follows the preview section and leaves off the last four bytes, the
    // old checksum. The version has to be changed before the new sum is taken, because the sum
    // covers it.
    std::string v1 = v2.substr(0, header) + v2.substr(header + preview, v2.size() - header - preview - 4);
    v1[8] = 1;
    v1[9] = 0;
    const uint32_t sum = WorldChecksum(v1);
    for (int i = 0; i < 4; ++i) v1.push_back(static_cast<char>(sum >> (8 * i)));
    WorldSnapshot old;
    std::string error;
    ASSERT_TRUE(DecodeWorld(v1, old, error)) << error;
    EXPECT_TRUE(old.thumbnail.empty());
    EXPECT_EQ(old.cells.size(), saved.cells.size());
    EXPECT_EQ(old.savedAt, 99);

    auto* gallery = GameObject::Create("Gallery")->AddComponent<SandboxGallery>();
    gallery->particleLogic = world;
    gallery->folder = temp->File("worlds");
    std::filesystem::create_directories(gallery->folder);
    WriteBytes(gallery->SlotPath(2), v1);
    const uint64_t before = WorldHash(*world);
    // Moves the world away from the saved state, so that the equal hash at the end has to come
    // from the load.
    world->ParticlePhysicsStep();
    gallery->OpenLoad();
    EXPECT_TRUE(log->Texts(LogLevel::Warning).empty());
    gallery->Slot(2);
    EXPECT_EQ(WorldHash(*world), before);
}

#ifdef SANDSMASH_TOOL
// sandsmash-tool world info / world png / sim --load on a saved world.
TEST_F(WorldFileTest, TheToolDescribesRendersAndContinuesASavedWorld) {
    ParticleLogic* world = MakeWorld(50, 50);
    for (int x = 0; x < 50; ++x) world->CreateParticle(Type("Sand"), x, 10);
    std::string error;
    const std::string path = temp->File("w.world");
    ASSERT_TRUE(SaveWorldFile(path, *world, 1766534400, error)) << error;
    // Runs the tool in the test's folder, so plain file names work and appear unchanged in its
    // messages. Error output is merged into the returned text.
    auto run = [&](const std::string& args, int& code) {
        const std::string command = "cd '" + temp->path().string() + "' && '" SANDSMASH_TOOL "' " + args + " 2>&1";
        std::string text;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[4096];
        size_t n;
        while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        // pclose returns a wait status, which has to be unpacked to get the exit code. A pipe that
        // did not open, or a tool ended by a signal, gives -1 and so matches neither expected
        // code.
        const int status = pipe ? pclose(pipe) : -1;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return text;
    };
    int code = 0;
    std::string out = run("world info w.world", code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("world 50x50, chunks 25x25, saved 2025-12-24 00:00:00 UTC"), std::string::npos) << out;
    // The line break is part of the search, so a count such as 500 does not pass for 50.
    EXPECT_NE(out.find("Sand: 50\n"), std::string::npos) << out;
    out = run("world png w.world w.png --scale 2", code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(std::filesystem::exists(temp->File("w.png")));
    out = run("sim --load w.world --steps 200 --out s.png", code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("world 50x50"), std::string::npos) << out;
    EXPECT_NE(out.find("Sand: 50\n"), std::string::npos) << out;  // the grains fell, none was lost
    // Nine bytes: the magic and half of the two-byte version, so the file ends inside the header.
    WriteBytes(temp->File("bad.world"), "SANDWRLD\x01");
    out = run("world info bad.world", code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "error: bad.world: the file is truncated\n");
}
#endif

}  // namespace
}  // namespace sandsmash::testing
