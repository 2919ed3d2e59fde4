#include "engine/layout/measure/FontChoices.h"

#include "engine/io/FileIO.h"
#include "engine/layout/measure/FontMatch.h"
#include "engine/layout/measure/FontTextMeasurer.h"
#include "engine/text/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace tarlo {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "tarlo font choices 1";

// What fontconfig reads to find its files and what its matching depends on.
constexpr std::array kEnvironment = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG", "LANG",
    "LANGUAGE",        "LC_ALL",          "LC_CTYPE",           "HOME",    "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",   "XDG_CACHE_HOME",  "XDG_DATA_DIRS"};

// The settings a drawing's font engine takes from fontconfig for a face. (Whether to hint at
// all is its own choice, from the hint style; small sizes of some faces are unhinted by
// fontconfig's rules, which the engine does not read.)
struct Setting {
    const char* object;
    FcType type;
};
constexpr std::array kSettings = {
    Setting{FC_ANTIALIAS, FcTypeBool},     Setting{FC_HINT_STYLE, FcTypeInteger},
    Setting{FC_AUTOHINT, FcTypeBool},      Setting{FC_RGBA, FcTypeInteger},
    Setting{FC_LCD_FILTER, FcTypeInteger}, Setting{FC_EMBEDDED_BITMAP, FcTypeBool},
};

// Pixel sizes at which a face's settings must be the same for one rule to stand for them: rules
// that depend on the size draw their lines at small sizes, in half pixels.
const std::vector<double>& checkedSizes() {
    static const std::vector<double> sizes = [] {
        std::vector<double> out;
        for (int half = 1; half <= 48; ++half) out.push_back(half / 2.0);
        for (int size = 25; size <= 64; ++size) out.push_back(size);
        for (double size : {72.0, 96.0, 128.0, 192.0, 256.0}) out.push_back(size);
        return out;
    }();
    return sizes;
}

std::string text(const FcChar8* s) {
    return s ? reinterpret_cast<const char*>(s) : std::string();
}

// A file's or folder's identity and last change, or "absent".
std::string fileState(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "absent";
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_ino);
}

std::string environmentLine(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string("env ") + name + "=" + value : std::string("env ") + name;
}

std::string homeFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/" + fallback : std::string();
}

// Files and folders whose change may change what fontconfig picks: its configuration files and
// their folders, the user's configuration and font folders (present or not), every font folder.
std::set<std::string> watchedPaths(FcConfig* config) {
    std::set<std::string> paths;
    auto addList = [&](FcStrList* list, bool withParent) {
        while (FcChar8* s = FcStrListNext(list)) {
            std::string path = text(s);
            paths.insert(path);
            if (withParent) paths.insert(fs::path(path).parent_path().string());
        }
        FcStrListDone(list);
    };
    addList(FcConfigGetConfigFiles(config), true);
    addList(FcConfigGetConfigDirs(config), false);
    addList(FcConfigGetFontDirs(config), false);
    std::string configHome = homeFolder("XDG_CONFIG_HOME", ".config");
    std::string dataHome = homeFolder("XDG_DATA_HOME", ".local/share");
    if (!configHome.empty())
        for (const char* p : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
            paths.insert(configHome + p);
    if (!dataHome.empty()) paths.insert(dataHome + "/fonts");
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        for (const char* p : {"/.fonts.conf", "/.fonts.conf.d", "/.fonts"})
            paths.insert(std::string(home) + p);
    paths.erase(std::string());
    return paths;
}

bool isServedFamily(const std::string& family) {
    return family == kInterfaceFamily || family == kCodeFamily;
}

// The faces of the served families, in the configuration's order.
std::vector<FcPattern*> servedFaces(FcConfig* config) {
    std::vector<FcPattern*> faces;
    for (FcSetName set : {FcSetSystem, FcSetApplication})
        if (FcFontSet* fonts = FcConfigGetFonts(config, set))
            for (int i = 0; i < fonts->nfont; ++i)
                if (isServedFamily(familyOf(fonts->fonts[i]))) faces.push_back(fonts->fonts[i]);
    return faces;
}

FcPattern* findFace(const std::vector<FcPattern*>& faces, const FontFile& file) {
    for (FcPattern* face : faces) {
        FontFile f;
        fileOf(face, f);
        if (f.path == file.path && f.index == file.index) return face;
    }
    return nullptr;
}

// The face's rendering settings as a drawing's font engine asks for them at one size: a
// pattern of the family, file and size, substituted, then prepared for that face.
std::string settingsAt(FcConfig* config, FcPattern* face, double pixelSize) {
    FontFile file;
    fileOf(face, file);
    std::string family = familyOf(face);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.path.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, file.index);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcPattern* prepared = FcFontRenderPrepare(config, pattern, face);
    FcPatternDestroy(pattern);
    std::string out;
    for (const Setting& s : kSettings) {
        FcValue v;
        out += out.empty() ? "" : ",";
        out += s.object;
        if (!prepared || FcPatternGet(prepared, s.object, 0, &v) != FcResultMatch || v.type != s.type)
            continue;
        out += "=" + std::to_string(s.type == FcTypeBool ? int(v.u.b) : v.u.i);
    }
    if (prepared) FcPatternDestroy(prepared);
    return out;
}

// The settings when they are the same at every checked size, else none.
std::optional<std::string> steadySettings(FcConfig* config, FcPattern* face) {
    std::optional<std::string> settings;
    for (double size : checkedSizes()) {
        std::string at = settingsAt(config, face, size);
        if (settings && *settings != at) return std::nullopt;
        settings = at;
    }
    return settings;
}

struct Face {
    FontFile file;
    unsigned hash = 0;    // of the face's pattern, as the system's configuration lists it
    std::string settings; // "object=value" for each setting the face has, comma-separated
};

struct Saved {
    std::vector<std::string> environment;                     // "env ..." lines
    std::vector<std::pair<std::string, std::string>> watched; // path, state
    std::vector<std::string> cacheDirs, fontDirs;
    std::vector<Face> faces;
    bool none = false; // the system's choices cannot be saved
};

// The edits that give a face its settings.
std::string settingEdits(const std::string& settings) {
    std::string xml;
    std::istringstream items(settings);
    for (std::string item; std::getline(items, item, ',');) {
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string object = item.substr(0, eq), value = item.substr(eq + 1);
        auto setting = std::find_if(kSettings.begin(), kSettings.end(),
                                    [&](const Setting& s) { return object == s.object; });
        if (setting == kSettings.end()) continue;
        xml += "<edit name=\"" + object + "\" mode=\"assign\">";
        xml += setting->type == FcTypeBool
                   ? "<bool>" + std::string(value == "0" ? "false" : "true") + "</bool>"
                   : "<int>" + std::to_string(std::atoi(value.c_str())) + "</int>";
        xml += "</edit>";
    }
    return xml;
}

// The small configuration: the served families' folders, read through the system's caches,
// with each face given the system's settings for it: by one rule when they all have the same
// (the other faces of those folders are never drawn), else one rule a face.
std::string configurationText(const Saved& saved) {
    std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const std::string& dir : saved.cacheDirs) xml += "<cachedir>" + escapeMarkup(dir) + "</cachedir>\n";
    for (const std::string& dir : saved.fontDirs) xml += "<dir>" + escapeMarkup(dir) + "</dir>\n";
    bool alike = std::all_of(saved.faces.begin(), saved.faces.end(),
                             [&](const Face& f) { return f.settings == saved.faces.front().settings; });
    if (alike && !saved.faces.empty())
        return xml + "<match target=\"font\">" + settingEdits(saved.faces.front().settings) +
               "</match>\n</fontconfig>\n";
    for (const Face& face : saved.faces)
        xml += "<match target=\"font\"><test name=\"file\"><string>" + escapeMarkup(face.file.path) +
               "</string></test><test name=\"index\"><int>" + std::to_string(face.file.index) +
               "</int></test>" + settingEdits(face.settings) + "</match>\n";
    return xml + "</fontconfig>\n";
}

FcConfig* buildConfiguration(const Saved& saved) {
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    std::string xml = configurationText(saved);
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

std::string header() {
    return std::string(kHeader) + " fontconfig " + std::to_string(FcGetVersion());
}

std::string savedForm(const Saved& saved) {
    std::string out = header() + "\n";
    for (const std::string& line : saved.environment) out += line + "\n";
    for (const auto& [path, state] : saved.watched) out += "watch " + state + " " + path + "\n";
    for (const std::string& dir : saved.cacheDirs) out += "cachedir " + dir + "\n";
    for (const std::string& dir : saved.fontDirs) out += "dir " + dir + "\n";
    for (const Face& face : saved.faces)
        out += "face " + std::to_string(face.hash) + " " + std::to_string(face.file.index) + " " +
               face.settings + " " + face.file.path + "\n";
    if (saved.none) out += "none\n";
    return out;
}

// The rest of a line after n space-separated words.
std::string restAfter(const std::string& line, int words) {
    size_t at = 0;
    for (int i = 0; i < words && at != std::string::npos; ++i) {
        at = line.find(' ', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? std::string() : line.substr(at);
}

std::optional<Saved> parseSaved(const std::string& savedText) {
    std::istringstream in(savedText);
    std::string line;
    if (!std::getline(in, line) || line != header()) return std::nullopt;
    Saved saved;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "env") {
            saved.environment.push_back(line);
        } else if (kind == "watch") {
            std::string state;
            words >> state;
            saved.watched.emplace_back(restAfter(line, 2), state);
        } else if (kind == "cachedir") {
            saved.cacheDirs.push_back(restAfter(line, 1));
        } else if (kind == "dir") {
            saved.fontDirs.push_back(restAfter(line, 1));
        } else if (kind == "face") {
            Face face;
            if (!(words >> face.hash >> face.file.index >> face.settings)) return std::nullopt;
            face.file.path = restAfter(line, 4);
            saved.faces.push_back(face);
        } else if (kind == "none") {
            saved.none = true;
        } else {
            return std::nullopt;
        }
    }
    if (saved.faces.empty() == !saved.none) return std::nullopt;
    return saved;
}

bool current(const Saved& saved) {
    std::vector<std::string> environment;
    for (const char* name : kEnvironment) environment.push_back(environmentLine(name));
    if (environment != saved.environment) return false;
    return std::all_of(saved.watched.begin(), saved.watched.end(),
                       [](const auto& w) { return fileState(w.first) == w.second; });
}

// The characters every served face has; ASCII answered from a table, as most text is.
class Coverage {
  public:
    explicit Coverage(const std::vector<FcPattern*>& faces) {
        for (FcPattern* face : faces) {
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(face, FC_CHARSET, 0, &chars) != FcResultMatch) {
                empty_ = true;
                continue;
            }
            FcCharSet* both = all_ ? FcCharSetIntersect(all_, chars) : FcCharSetCopy(chars);
            if (all_) FcCharSetDestroy(all_);
            all_ = both;
        }
        for (unsigned c = 0x20; c < 0x80; ++c) ascii_[c] = has(c);
    }
    ~Coverage() {
        if (all_) FcCharSetDestroy(all_);
    }
    Coverage(const Coverage&) = delete;
    Coverage& operator=(const Coverage&) = delete;

    bool covers(std::string_view text) const {
        for (size_t i = 0; i < text.size();) {
            unsigned char lead = static_cast<unsigned char>(text[i]);
            if (lead < 0x80) {
                if (lead >= 0x20 && !ascii_[lead]) return false;
                ++i;
                continue;
            }
            int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (length == 1 || i + size_t(length) > text.size()) return false; // not UTF-8
            FcChar32 c = lead & (0x7F >> length);
            for (int k = 1; k < length; ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
            if (!has(c)) return false;
            i += size_t(length);
        }
        return true;
    }

  private:
    bool has(FcChar32 c) const { return !empty_ && all_ && FcCharSetHasChar(all_, c); }
    FcCharSet* all_ = nullptr;
    bool empty_ = false;
    std::bitset<128> ascii_;
};

constexpr size_t kMaxSavedBytes = size_t{1} << 20;

// A path as the saved form holds one: absolute and plain (no "..", ".", "//" or final "/").
bool isPlainAbsolute(const std::string& path) {
    return path.size() > 1 && path[0] == '/' && fs::path(path).lexically_normal().string() == path &&
           path.back() != '/';
}

// The folders of the faces' files, in the order the faces first name them.
std::vector<std::string> faceFolders(const std::vector<Face>& faces) {
    std::vector<std::string> dirs;
    for (const Face& face : faces) {
        std::string dir = fs::path(face.file.path).parent_path().string();
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    return dirs;
}

// A current fontconfig cache of dir in cacheDir; null when there is none. Nothing is scanned.
FcCache* cacheIn(const std::string& dir, const std::string& cacheDir) {
    std::unique_ptr<FcConfig, void (*)(FcConfig*)> config(FcConfigCreate(), FcConfigDestroy);
    std::string xml = "<fontconfig><cachedir>" + escapeMarkup(cacheDir) + "</cachedir></fontconfig>";
    if (!config ||
        !FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse))
        return nullptr;
    return FcDirCacheLoad(reinterpret_cast<const FcChar8*>(dir.c_str()), config.get(), nullptr);
}

// The cache folders that hold a current cache of one of the font folders, when each font folder
// has one there that lists fonts and no subfolder: the small configuration then reads every font
// from a cache that is already there, and scans and writes nothing. None otherwise.
std::optional<std::vector<std::string>> servingCaches(const std::vector<std::string>& cacheDirs,
                                                      const std::vector<std::string>& fontDirs) {
    std::vector<bool> serves(cacheDirs.size());
    for (const std::string& dir : fontDirs) {
        if (!isPlainAbsolute(dir)) return std::nullopt;
        bool cached = false;
        for (size_t i = 0; i < cacheDirs.size(); ++i) {
            if (!isPlainAbsolute(cacheDirs[i])) return std::nullopt;
            FcCache* cache = cacheIn(dir, cacheDirs[i]);
            if (!cache) continue;
            bool fonts = FcCacheNumFont(cache) > 0 && FcCacheNumSubdir(cache) == 0;
            FcDirCacheUnload(cache);
            if (!fonts) return std::nullopt;
            serves[i] = cached = true;
        }
        if (!cached) return std::nullopt;
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < cacheDirs.size(); ++i)
        if (serves[i]) out.push_back(cacheDirs[i]);
    return out;
}

// Whether the font and cache folders of saved are what saving writes: the folders of its faces,
// each cached in a folder that serves it. Anything else (a folder fontconfig would scan, such as
// /proc, or a cache folder it would write into) is not taken.
bool plausibleFolders(const Saved& saved) {
    if (saved.fontDirs != faceFolders(saved.faces)) return false;
    std::optional<std::vector<std::string>> serving = servingCaches(saved.cacheDirs, saved.fontDirs);
    return serving && *serving == saved.cacheDirs;
}

// The served faces of system and their folders, when the small configuration reproduces every
// face, style and setting the system gives them.
bool chooseFaces(FcConfig* system, Saved& saved) {
    std::vector<FcPattern*> faces = servedFaces(system);
    if (faces.empty()) return false;
    // Every style must find a face of its own family.
    std::vector<FontFile> styleFiles;
    for (int i = 0; i < kMeasuredFontCount; ++i) {
        FontFile file;
        if (!matchStyleFont(system, fontStyle(MeasuredFont(i)), file) || !findFace(faces, file)) return false;
        styleFiles.push_back(file);
    }
    std::vector<std::string> cacheDirs;
    FcStrList* caches = FcConfigGetCacheDirs(system);
    while (FcChar8* dir = FcStrListNext(caches)) cacheDirs.push_back(text(dir));
    FcStrListDone(caches);
    // The sweep over sizes is the slow part of saving (a few milliseconds a face): faces go in parallel.
    std::vector<std::optional<std::string>> swept(faces.size());
    {
        const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
        std::vector<std::future<void>> running;
        for (size_t w = 0; w < workers; ++w)
            running.push_back(std::async(std::launch::async, [&, w] {
                for (size_t i = w; i < faces.size(); i += workers)
                    swept[i] = steadySettings(system, faces[i]);
            }));
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        FcPattern* face = faces[i];
        Face f{{}, FcPatternHash(face), {}};
        fileOf(face, f.file);
        const std::optional<std::string>& settings = swept[i];
        if (!settings || f.file.path.find('\n') != std::string::npos) return false;
        f.settings = *settings;
        saved.faces.push_back(f);
    }
    saved.fontDirs = faceFolders(saved.faces);
    std::optional<std::vector<std::string>> serving = servingCaches(cacheDirs, saved.fontDirs);
    if (!serving) return false;
    saved.cacheDirs = std::move(*serving);
    FcConfig* small = buildConfiguration(saved);
    if (!small) return false;
    std::unique_ptr<FcConfig, void (*)(FcConfig*)> owner(small, FcConfigDestroy);
    std::vector<FcPattern*> smallFaces = servedFaces(small);
    if (smallFaces.size() != faces.size()) return false;
    for (const Face& f : saved.faces) {
        FcPattern* face = findFace(smallFaces, f.file);
        if (!face || FcPatternHash(face) != f.hash || steadySettings(small, face) != f.settings) return false;
    }
    for (int i = 0; i < kMeasuredFontCount; ++i) {
        FontFile file;
        if (!matchStyleFont(small, fontStyle(MeasuredFont(i)), file) ||
            file.path != styleFiles[size_t(i)].path || file.index != styleFiles[size_t(i)].index)
            return false;
    }
    return true;
}

std::string savedPath() {
    std::string cache = homeFolder("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? std::string() : cache + "/tarlo/font-choices";
}

} // namespace

namespace fontchoices {

std::optional<std::string> describe(FcConfig* system) {
    if (!system) return std::nullopt;
    Saved saved;
    for (const char* name : kEnvironment) saved.environment.push_back(environmentLine(name));
    for (const std::string& path : watchedPaths(system)) {
        if (path.find('\n') != std::string::npos) return std::nullopt;
        saved.watched.emplace_back(path, fileState(path));
    }
    // Choices that cannot stand for the system's are saved as none, so later runs do not try
    // again until something changes.
    if (!chooseFaces(system, saved)) {
        saved.cacheDirs.clear();
        saved.fontDirs.clear();
        saved.faces.clear();
        saved.none = true;
    }
    return savedForm(saved);
}

FcConfig* configurationFor(const std::string& savedText, std::string_view text, SavedFonts& outcome) {
    outcome = SavedFonts::unavailable;
    std::optional<Saved> saved = parseSaved(savedText);
    if (!saved || !current(*saved)) return nullptr;
    if (saved->none) {
        outcome = SavedFonts::notServed;
        return nullptr;
    }
    if (!plausibleFolders(*saved)) return nullptr;
    FcConfig* config = buildConfiguration(*saved);
    if (!config) return nullptr;
    std::vector<FcPattern*> faces = servedFaces(config);
    bool same = faces.size() == saved->faces.size();
    for (size_t i = 0; same && i < saved->faces.size(); ++i) {
        FcPattern* face = findFace(faces, saved->faces[i].file);
        same = face && FcPatternHash(face) == saved->faces[i].hash;
    }
    if (!same) {
        FcConfigDestroy(config);
        return nullptr;
    }
    if (!Coverage(faces).covers(text)) {
        outcome = SavedFonts::notServed;
        FcConfigDestroy(config);
        return nullptr;
    }
    outcome = SavedFonts::used;
    return config;
}

} // namespace fontchoices

SavedFonts useSavedFonts(std::string_view text) {
    // Fonts already read keep the configuration they were read through.
    if (measurerTookFonts()) return SavedFonts::notServed;
    std::string path = savedPath();
    if (path.empty()) return SavedFonts::unavailable;
    // Only a small regular file, not through a link: anything else (a pipe, a device) is not ours.
    std::string saved;
    try {
        saved = readOwnFile(path, kMaxSavedBytes);
    } catch (const FileError&) {
        return SavedFonts::unavailable;
    }
    SavedFonts outcome = SavedFonts::unavailable;
    FcConfig* config = fontchoices::configurationFor(saved, text, outcome);
    if (!config) return outcome;
    // The process's configuration from now on: fontconfig's own start-up finds one and reads no
    // files. Setting it takes its own reference.
    bool set = FcConfigSetCurrent(config);
    FcConfigDestroy(config);
    return set ? SavedFonts::used : SavedFonts::unavailable;
}

void saveFontChoices() {
    std::string path = savedPath();
    if (path.empty() || !FcInit()) return;
    FcConfig* system = FcConfigReference(nullptr);
    std::optional<std::string> saved = fontchoices::describe(system);
    FcConfigDestroy(system);
    if (!saved) return;
    try {
        createDirectories(fs::path(path).parent_path().string());
        // What a save killed midway left goes; a reader sees the old choices or the new, whole.
        removeStaleTemporaries(path);
        writeFileAtomically(path, *saved);
    } catch (const FileError&) {}
}

} // namespace tarlo
