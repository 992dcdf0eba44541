// main.cpp -- v3gen, the data-set generator: reads the sources under assets/
// and writes the editor's database, its configuration file and a demo game.
//
//   v3gen --assets=DIR --out=DIR [--docs=DIR]
//
// OUT/v3maped.ndb holds the editor's data files, OUT/v3maped.cfg points the
// editor at OUT/game/, which holds the twelve maps and shapes.vrw. With
// --docs the contact sheet of the tiles and the map pictures go to DIR.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "tools/gen/gen.h"
#include "tools/gen/gen_files.h"
#include "vldb/vl.h"

extern std::string gen_assets_path;

namespace {

// Kind bytes of the database entries (the editor does not look at them).
constexpr uint8_t KIND_PICTURE = 1; // 256-colour PCX
constexpr uint8_t KIND_PALETTE = 2; // GIF87a, only its colour table is used
constexpr uint8_t KIND_TABLE = 3;   // raw colour table
constexpr uint8_t KIND_FONT = 4;    // PCX font picture
constexpr uint8_t KIND_TILES = 5;   // raw tile pixels
constexpr uint8_t KIND_TEXT = 6;    // text file
constexpr uint8_t KIND_SOUNDS = 7;  // effect pack
constexpr uint8_t KIND_MUSIC = 8;   // music data: Standard MIDI Files
constexpr uint8_t KIND_DRIVER = 9;  // a music driver's image or device driver

struct Entry {
    uint8_t kind;
    const char* name;
    const char* description;
};

// In this order in the database: the start-up files first.
constexpr Entry ENTRIES[] = {
    {KIND_TEXT, "tilename.dvn", "Tile names, one a line"},
    {KIND_FONT, "font.v01", "6 x 6 font, codes 32..127"},
    {KIND_PALETTE, "v3maped.pal", "Editor palette (GIF87a colour table)"},
    {KIND_TABLE, "trans.dat", "Blending table, background * 256 + sprite"},
    {KIND_TILES, "surface.v00", "Tile set, 256 colours"},
    {KIND_PICTURE, "morvath.pcx", "Title picture"},
    {KIND_PICTURE, "clouds.pcx", "Fly-by cloud sky, 256 x 256"},
    {KIND_PICTURE, "demoh.pcx", "Fly-by height map, 512 x 512"},
    {KIND_PICTURE, "backgrnd.pcx", "Fly-by background, 320 x 200"},
    {KIND_SOUNDS, "v3maped.dat", "Sound effects, signed 8-bit mono at 22050 Hz"},
    {KIND_DRIVER, "MIDI2.DAT", "Music driver image"},
    {KIND_DRIVER, "vector.com", "Music driver loader (INT 66h)"},
    {KIND_DRIVER, "v3.ad", "Music driver extra data: channel volumes"},
    {KIND_MUSIC, "gmmusic.dat", "The fifteen music tracks"},
    {KIND_DRIVER, "adlib.adv", "Music device driver: AdLib"},
    {KIND_DRIVER, "genmidi.adv", "Music device driver: General MIDI"},
    {KIND_DRIVER, "mt32mpu.adv", "Music device driver: Roland MT-32"},
    {KIND_DRIVER, "SBP1FM.adv", "Music device driver: Sound Blaster Pro FM"},
    {KIND_DRIVER, "SBP2FM.adv", "Music device driver: Sound Blaster OPL3 FM"},
    {KIND_DRIVER, "SBawe32.adv", "Music device driver: Sound Blaster AWE32"},
    {KIND_DRIVER, "gf1midi.adv", "Music device driver: Gravis Ultrasound"},
    {KIND_DRIVER, "PCSPKR.adv", "Music device driver: PC speaker"},
};

constexpr char DATABASE[] = "v3maped.ndb";
constexpr char NEW_DATABASE[] = "v3maped.new"; // while it is being filled

int usage() {
    std::fprintf(stderr, "usage: v3gen --assets=DIR --out=DIR [--docs=DIR]\n");
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "v3gen: %s\n", message.c_str());
    return 1;
}

bool write_font(const std::string& path, std::string& error) {
    std::vector<uint8_t> picture = gen_make_font_picture();
    Bitmap* bitmap = gfx_create_bitmap(320, 200);
    if (!bitmap) {
        error = "no memory for the font picture";
        return false;
    }
    std::memcpy(bitmap->pixels(), picture.data(), picture.size());
    int status = pcx_save(path.c_str(), bitmap, gen_vga_palette());
    gfx_free_bitmap(bitmap);
    if (status != 0) error = "cannot write " + path;
    return status == 0;
}

// The four-line configuration: the game folder (relative, so that the data
// folder can be moved; the editor joins "game\" and a map name into a path
// below its working folder), sound on, no MIDI driver, frame limiter 10.
std::vector<uint8_t> make_config() {
    std::string text = "game\\\nyes\nnone\n10\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv) {
    std::string assets, out, docs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--assets=", 0) == 0)
            assets = arg.substr(9);
        else if (arg.rfind("--out=", 0) == 0)
            out = arg.substr(6);
        else if (arg.rfind("--docs=", 0) == 0)
            docs = arg.substr(7);
        else
            return usage();
    }
    if (assets.empty() || out.empty()) return usage();

    std::error_code ec;
    out = std::filesystem::absolute(out, ec).lexically_normal().string();
    if (!docs.empty()) docs = std::filesystem::absolute(docs, ec).lexically_normal().string();
    gen_assets_path = std::filesystem::absolute(assets, ec).lexically_normal().string();
    if (!out.empty() && out.back() == '/') out.pop_back();

    std::string error;
    if (!gen_load_palette(gen_assets_path, error) || !gen_load_font(gen_assets_path, error) ||
        !gen_load_tiles(gen_assets_path, error) || !gen_load_sounds(gen_assets_path, error))
        return fail(error);
    if (!gen_make_dirs(out + "/game", error)) return fail(error);

    // The game: its maps and CGA tile shapes stay loose files.
    if (!gen_write_file(out + "/game/shapes.vrw", gen_make_shapes(), error)) return fail(error);
    if (!gen_maps(out, error)) return fail(error);

    // The editor's files, written loose beside the database, put into it and
    // removed again, so that the editor reads them from the database.
    if (!gen_pictures(out, error)) return fail(error);
    if (!gen_write_file(out + "/tilename.dvn", gen_make_names(), error) ||
        !write_font(out + "/font.v01", error) ||
        !gen_write_file(out + "/v3maped.pal", gen_make_palette_gif(), error) ||
        !gen_write_file(out + "/trans.dat", gen_make_blend_table(), error) ||
        !gen_write_file(out + "/surface.v00", gen_make_surface(), error) ||
        !gen_write_file(out + "/v3maped.dat", gen_make_effect_pack(), error))
        return fail(error);
    std::vector<uint8_t> music;
    if (!gen_make_music(gen_assets_path, music, error)) return fail("music: " + error);
    if (!gen_write_file(out + "/gmmusic.dat", music, error) ||
        !gen_write_file(out + "/MIDI2.DAT", gen_make_music_driver(), error) ||
        !gen_write_file(out + "/vector.com", gen_make_music_loader(), error) ||
        !gen_write_file(out + "/v3.ad", gen_make_music_extra(), error))
        return fail(error);
    for (const GenMusicDevice& d : gen_music_devices())
        if (!gen_write_file(out + "/" + d.file,
                            gen_make_music_device(d.device, d.polyphony, d.name), error))
            return fail(error);
    for (const Entry& e : ENTRIES)
        if (!std::filesystem::exists(out + "/" + e.name))
            return fail("missing " + out + "/" + e.name);

    // The database library works in the current folder (its rewrite file
    // DVLBTEMP.$$$ goes there), so the database is built from inside OUT,
    // under a new name that replaces the old database only when it is whole.
    if (::chdir(out.c_str()) != 0) return fail("cannot enter " + out);
    std::filesystem::remove(NEW_DATABASE, ec);
    vl_create(NEW_DATABASE);
    for (const Entry& e : ENTRIES)
        if (!vl_add_file(e.kind, e.name, e.description, e.name))
            return fail(std::string("cannot add ") + e.name + " to the database");
    vl_close();
    std::filesystem::rename(NEW_DATABASE, DATABASE, ec);
    if (ec) return fail(std::string("cannot rename ") + NEW_DATABASE + ": " + ec.message());
    for (const Entry& e : ENTRIES) std::filesystem::remove(e.name, ec);

    if (!gen_write_file(out + "/v3maped.cfg", make_config(), error)) return fail(error);

    if (!docs.empty()) {
        if (!gen_write_contact_sheet(docs + "/tiles.png", error)) return fail(error);
        if (!gen_map_docs(docs + "/maps", error)) return fail(error);
    }
    return 0;
}
