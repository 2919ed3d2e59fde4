#include "engine/layout/measure/FontTextMeasurer.h"

#include "engine/layout/measure/FontMatch.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarlo {

namespace {

// HarfBuzz positions are integers: scale fonts to 1/1024 point.
constexpr double kUnitsPerPoint = 1024;

struct LoadedFont {
    hb_font_t* font = nullptr; // immutable once loaded; shared by all threads
    double lineHeight = 0;     // ascent + descent + line gap, in points
    MeasuredFont style{};
};

int fontconfigWeight(const FontStyle& style) {
    switch (fontWeight(style)) {
    case 700: return FC_WEIGHT_BOLD;
    case 600: return FC_WEIGHT_DEMIBOLD;
    case 500: return FC_WEIGHT_MEDIUM;
    default: return FC_WEIGHT_REGULAR;
    }
}

std::atomic<bool> configurationTaken{false};

FcConfig* fontconfig() {
    // The process-wide configuration, the one Qt's font database uses too: fontconfig reads its
    // files and caches once per process, not once per user.
    static FcConfig* config = [] {
        configurationTaken = true;
        return FcInit() ? FcConfigReference(nullptr) : nullptr;
    }();
    return config;
}

// The style's families (preferred, then generic) at its weight, substituted as for a match.
FcPattern* stylePattern(FcConfig* config, const FontStyle& style) {
    FcPattern* pattern = FcPatternCreate();
    auto family = [&](const char* name) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    };
    if (style.monospaced) {
        family(kCodeFamily);
        family("monospace");
    } else {
        family(kInterfaceFamily);
        family("sans-serif");
        FcPatternAddInteger(pattern, FC_WEIGHT, fontconfigWeight(style));
    }
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

bool findFont(const FontStyle& style, FontFile& out) {
    return matchStyleFont(fontconfig(), style, out);
}

bool hasTable(hb_face_t* face, hb_tag_t tag) {
    hb_blob_t* table = hb_face_reference_table(face, tag);
    bool present = hb_blob_get_length(table) > 0;
    hb_blob_destroy(table);
    return present;
}

// HarfBuzz reads the file with its own OpenType functions, which may be used from several threads
// and need no FreeType face. Outlines are required of the style's own font; a fallback may also be
// a font of colour bitmaps (emoji), whose advances the drawing scales the same way.
hb_font_t* loadFont(const FontStyle& style, const FontFile& file, bool bitmapsWillDo) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.path.c_str());
    if (!blob) return nullptr;
    hb_face_t* face = hb_face_create(blob, unsigned(file.index));
    hb_blob_destroy(blob);
    bool outlines = hasTable(face, HB_TAG('g', 'l', 'y', 'f')) ||
                    hasTable(face, HB_TAG('C', 'F', 'F', ' ')) || hasTable(face, HB_TAG('C', 'F', 'F', '2'));
    bool bitmaps = hasTable(face, HB_TAG('C', 'B', 'D', 'T')) || hasTable(face, HB_TAG('s', 'b', 'i', 'x'));
    if (!outlines && !(bitmapsWillDo && bitmaps)) {
        hb_face_destroy(face);
        return nullptr;
    }
    hb_font_t* font = hb_font_create(face);
    int scale = int(std::lround(style.size * kUnitsPerPoint));
    hb_font_set_scale(font, scale, scale);
    hb_ot_var_axis_info_t axis;
    if (hb_ot_var_find_axis_info(face, HB_OT_TAG_VAR_AXIS_WEIGHT, &axis)) {
        float weight = float(fontWeight(style));
        hb_variation_t variation{HB_OT_TAG_VAR_AXIS_WEIGHT,
                                 std::clamp(weight, axis.min_value, axis.max_value)};
        hb_font_set_variations(font, &variation, 1);
    }
    hb_face_destroy(face);
    hb_font_make_immutable(font);
    return font;
}

LoadedFont* loadStyleFont(MeasuredFont measured) {
    const FontStyle& style = fontStyle(measured);
    auto loaded = std::make_unique<LoadedFont>();
    loaded->style = measured;
    FontFile file;
    if (!findFont(style, file)) return loaded.release();
    hb_font_t* font = loadFont(style, file, false);
    if (!font) return loaded.release();
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font, &extents);
    loaded->font = font;
    loaded->lineHeight = double(extents.ascender - extents.descender + extents.line_gap) / kUnitsPerPoint;
    return loaded.release();
}

bool covers(FcPattern* font, char32_t c) {
    FcCharSet* chars = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, c);
}

// The fallback families of a style in fontconfig's order of preference for its regular weight,
// the emoji family first, each with the characters any of its faces has. One order for every
// weight: sorting at another weight would move families that lack that weight.
struct FamilyList {
    std::vector<std::string> names;
    std::vector<FcCharSet*> chars; // never freed, like the fonts
};

FamilyList makeFamilyList(bool monospaced) {
    FamilyList list;
    FcConfig* config = fontconfig();
    if (!config) return list;
    FontStyle regular{};
    regular.monospaced = monospaced;
    FcPattern* pattern = stylePattern(config, regular);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    std::string own = monospaced ? kCodeFamily : kInterfaceFamily;
    auto add = [&](FcPattern* font) {
        std::string name = familyOf(font);
        FcCharSet* chars = nullptr;
        if (name.empty() || name == own || FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch)
            return;
        auto at = std::find(list.names.begin(), list.names.end(), name);
        if (at == list.names.end()) {
            list.names.push_back(name);
            list.chars.push_back(FcCharSetCopy(chars));
        } else {
            FcCharSet*& all = list.chars[size_t(at - list.names.begin())];
            FcCharSet* both = FcCharSetUnion(all, chars);
            FcCharSetDestroy(all);
            all = both;
        }
    };
    FcPattern* emoji = FcPatternCreate();
    FcPatternAddString(emoji, FC_FAMILY, reinterpret_cast<const FcChar8*>(kEmojiFontFamily));
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_CHARSET, nullptr);
    if (FcFontSet* set = FcFontList(config, emoji, fields)) {
        for (int i = 0; i < set->nfont; ++i) add(set->fonts[i]);
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(fields);
    FcPatternDestroy(emoji);
    for (int i = 0; sorted && i < sorted->nfont; ++i) add(sorted->fonts[i]);
    if (sorted) FcFontSetDestroy(sorted);
    return list;
}

const FamilyList& familyList(bool monospaced) {
    if (monospaced) {
        static const FamilyList list = makeFamilyList(true);
        return list;
    }
    static const FamilyList list = makeFamilyList(false);
    return list;
}

// The fonts that stand in for characters a style's own font lacks: of the style's family list,
// the first family whose face at the style's weight has the character. The drawing hands the
// same list to its font, so both pick one family and one face.
class Fallbacks {
  public:
    // The font for c in style, or null when no font has it. Safe from several threads.
    hb_font_t* font(MeasuredFont style, char32_t c) {
        const FontStyle& fs = fontStyle(style);
        const FamilyList& families = familyList(fs.monospaced);
        std::lock_guard guard(lock_);
        uint64_t key = uint64_t(c) << 8 | uint64_t(style);
        auto found = choice_.find(key);
        int file = found != choice_.end() ? found->second : (choice_[key] = choose(fs, families, c));
        if (file < 0) return nullptr;
        auto& slot = fonts_[{file, style}];
        if (!slot) slot = loadFont(fs, files_[size_t(file)], true);
        return slot;
    }

  private:
    int fileIndex(FcPattern* font) {
        FontFile file;
        if (!fileOf(font, file)) return -1;
        for (size_t i = 0; i < files_.size(); ++i)
            if (files_[i].path == file.path && files_[i].index == file.index) return int(i);
        files_.push_back(file);
        return int(files_.size() - 1);
    }

    // The face of family at the style's weight, as a font request for that family finds it.
    FcPattern* face(const std::string& family, const FontStyle& style) {
        auto& slot = faces_[{family, fontconfigWeight(style)}];
        if (!slot) {
            FcConfig* config = fontconfig();
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            FcPatternAddInteger(pattern, FC_WEIGHT, fontconfigWeight(style));
            FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            slot = FcFontMatch(config, pattern, &result);
            FcPatternDestroy(pattern);
        }
        return slot;
    }

    int choose(const FontStyle& style, const FamilyList& families, char32_t c) {
        for (size_t i = 0; i < families.names.size(); ++i) {
            if (!FcCharSetHasChar(families.chars[i], c)) continue;
            FcPattern* font = face(families.names[i], style);
            if (font && familyOf(font) == families.names[i] && covers(font, c)) return fileIndex(font);
        }
        return -1;
    }

    std::mutex lock_;
    std::map<uint64_t, int> choice_; // character and style -> files_ index, -1 for none
    std::vector<FontFile> files_;
    std::map<std::pair<int, MeasuredFont>, hb_font_t*> fonts_; // never freed: shared by threads
    std::map<std::pair<std::string, int>, FcPattern*> faces_;  // family and weight -> matched face
};

// Process-wide, never emptied: at most one font per style.
class FontCache {
  public:
    static FontCache& instance() {
        // Never destroyed: fonts made from it may be in use on other threads at exit.
        static FontCache* cache = new FontCache;
        return *cache;
    }
    const LoadedFont& font(MeasuredFont style) {
        auto& slot = fonts_[size_t(style)];
        if (LoadedFont* f = slot.load(std::memory_order_acquire)) return *f;
        // The lock is held while a font is made, so no style's font is made twice.
        std::lock_guard guard(lock_);
        if (LoadedFont* f = slot.load(std::memory_order_relaxed)) return *f;
        LoadedFont* f = loadStyleFont(style);
        slot.store(f, std::memory_order_release);
        return *f;
    }
    Fallbacks fallbacks;

  private:
    std::mutex lock_;
    std::array<std::atomic<LoadedFont*>, kMeasuredFontCount> fonts_{};
};

// Per-thread scratch: a shaping buffer and a line-break iterator (root locale, so the process
// locale never changes a result).
struct ThreadScratch {
    hb_buffer_t* buffer = hb_buffer_create();
    std::unique_ptr<icu::BreakIterator> lines;
    std::unique_ptr<icu::BreakIterator> graphemes; // breaks a word too wide for a whole line
    std::vector<double> advances;
    std::string untabbed; // a text with its tabs made spaces
    ThreadScratch() {
        // Iterators are cloned from one prototype under a lock, so ICU's lazily loaded break
        // rules are set up once, in one thread.
        static std::mutex lock;
        static const auto made = [](auto create) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> it(create(icu::Locale::getRoot(), status));
            return U_SUCCESS(status) ? std::move(it) : nullptr;
        };
        static std::unique_ptr<icu::BreakIterator> linePrototype =
            made(icu::BreakIterator::createLineInstance);
        static std::unique_ptr<icu::BreakIterator> graphemePrototype =
            made(icu::BreakIterator::createCharacterInstance);
        std::lock_guard guard(lock);
        if (linePrototype) lines.reset(linePrototype->clone());
        if (graphemePrototype) graphemes.reset(graphemePrototype->clone());
    }
    ~ThreadScratch() { hb_buffer_destroy(buffer); }
};

ThreadScratch& scratch() {
    thread_local ThreadScratch s;
    return s;
}

// Shapes the bytes [from, from + length) of text with font, adding each glyph's advance to that
// of its cluster (advances[cluster + 1]); true when a glyph of a printing character is missing.
bool shapeRun(hb_font_t* font, std::string_view text, size_t from, size_t length, ThreadScratch& s) {
    hb_buffer_t* buf = s.buffer;
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), unsigned(from), int(length));
    // A fixed language: HarfBuzz would otherwise take it from the process locale.
    static const hb_language_t language = hb_language_from_string("en", -1);
    hb_buffer_set_language(buf, language);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    bool missing = false;
    for (unsigned i = 0; i < count; ++i) {
        unsigned cluster = std::min<unsigned>(info[i].cluster, unsigned(text.size() - 1));
        if (static_cast<unsigned char>(text[cluster]) < 0x20) continue;
        missing |= info[i].codepoint == 0;
        s.advances[cluster + 1] += pos[i].x_advance / kUnitsPerPoint;
    }
    return missing;
}

// Characters that belong with the one before them: marks, joiners, variation selectors, skin
// tones, tags and the keycap.
bool joinsPrevious(char32_t c) {
    if (c == 0x200C || c == 0x200D || c == 0x20E3 || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0000 && c <= 0xE0FFF))
        return true;
    hb_unicode_general_category_t category = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

hb_font_t* fontFor(const LoadedFont& font, char32_t c) {
    hb_codepoint_t glyph = 0;
    if (c < 0x20 || hb_font_get_nominal_glyph(font.font, c, &glyph)) return font.font;
    hb_font_t* fallback = FontCache::instance().fallbacks.font(font.style, c);
    return fallback ? fallback : font.font;
}

// Scripts whose runs are set in one font that can shape them, spaces and punctuation included,
// when the style's font cannot: the drawing does the same, so both agree on those advances.
bool shapedAsOneRun(hb_script_t script) {
    switch (script) {
    case HB_SCRIPT_SYRIAC:
    case HB_SCRIPT_THAANA:
    case HB_SCRIPT_DEVANAGARI:
    case HB_SCRIPT_BENGALI:
    case HB_SCRIPT_GURMUKHI:
    case HB_SCRIPT_GUJARATI:
    case HB_SCRIPT_ORIYA:
    case HB_SCRIPT_TAMIL:
    case HB_SCRIPT_TELUGU:
    case HB_SCRIPT_KANNADA:
    case HB_SCRIPT_MALAYALAM:
    case HB_SCRIPT_SINHALA:
    case HB_SCRIPT_KHMER:
    case HB_SCRIPT_NKO: return true;
    default: return false;
    }
}

bool isCommonScript(hb_script_t script) {
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// Picks each character's font: the style's font where it has the glyph, else the first fallback
// that has it. Characters of no script (spaces, punctuation, digits) belong to the run before
// them, or to the first run when they lead; a run of a script in shapedAsOneRun that the style's
// font lacks takes the fallback of its first letter for all the characters that font has.
template <typename Each> void forEachFontRun(const LoadedFont& font, std::string_view text, Each&& each) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    hb_script_t runScript = HB_SCRIPT_COMMON;
    hb_font_t* scriptFont = nullptr; // the font a shapedAsOneRun run is set in
    auto startRun = [&](hb_script_t script, UChar32 c) {
        runScript = script;
        scriptFont = nullptr;
        hb_codepoint_t glyph = 0;
        if (shapedAsOneRun(script) && !hb_font_get_nominal_glyph(font.font, hb_codepoint_t(c), &glyph))
            scriptFont = fontFor(font, char32_t(c));
    };
    // The text's first letter starts the first run, which leading spaces and punctuation join.
    for (size_t i = 0; i < text.size() && isCommonScript(runScript);) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(text.data(), i, text.size(), c);
        hb_script_t script = hb_unicode_script(unicode, hb_codepoint_t(c));
        if (!isCommonScript(script)) startRun(script, c);
    }
    bool first = true;
    size_t runStart = 0;
    hb_font_t* runFont = font.font;
    for (size_t i = 0; i < text.size();) {
        size_t at = i;
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(text.data(), i, text.size(), c);
        hb_script_t script = hb_unicode_script(unicode, hb_codepoint_t(c));
        if (!isCommonScript(script) && script != runScript) startRun(script, c);
        if (at > 0 && joinsPrevious(char32_t(c))) continue;
        hb_codepoint_t glyph = 0;
        hb_font_t* f =
            scriptFont && (c < 0x20 || hb_font_get_nominal_glyph(scriptFont, hb_codepoint_t(c), &glyph))
                ? scriptFont
                : fontFor(font, char32_t(c));
        if (first) runFont = f;
        first = false;
        if (f == runFont) continue;
        each(runFont, runStart, at);
        runStart = at;
        runFont = f;
    }
    each(runFont, runStart, text.size());
}

// Shapes text and leaves in advances[i] the advance of the text's bytes before i (so a byte
// range [a, b) is advances[b] - advances[a] wide), in points. Control characters take no room;
// a tab takes a space's, as it is drawn. Characters the font lacks are shaped, in runs, with the
// fallback font that has them.
void shape(const LoadedFont& font, std::string_view text, ThreadScratch& s) {
    if (text.find('\t') != std::string_view::npos) {
        s.untabbed.assign(text);
        std::replace(s.untabbed.begin(), s.untabbed.end(), '\t', ' ');
        text = s.untabbed;
    }
    std::vector<double>& adv = s.advances;
    adv.assign(text.size() + 1, 0);
    if (shapeRun(font.font, text, 0, text.size(), s)) {
        adv.assign(text.size() + 1, 0);
        forEachFontRun(font, text, [&](hb_font_t* f, size_t from, size_t to) {
            if (to > from) shapeRun(f, text, from, to - from, s);
        });
    }
    for (size_t i = 1; i < adv.size(); ++i) adv[i] += adv[i - 1];
}

double roundUp(double v) {
    return std::ceil(v - 1e-7);
}

bool isBreakSpace(char c) {
    return c == ' ' || c == '\t';
}

// Greedy fill of one paragraph at the line-break opportunities; trailing spaces hang. A word
// wider than a whole line is broken between its graphemes, so no line passes the limit unless a
// single grapheme does. Stops once lines reaches maxLines. With out, each line is also recorded,
// its bytes shifted by offset.
void wrapParagraph(const LoadedFont& font, std::string_view text, double limit, size_t maxLines,
                   double& widest, size_t& lines, std::vector<TextLine>* out = nullptr, size_t offset = 0) {
    if (text.empty()) {
        ++lines;
        if (out) out->push_back({offset, offset, 0});
        return;
    }
    ThreadScratch& s = scratch();
    shape(font, text, s);
    std::vector<double> kept; // the paragraph's advances, once pieces of it are shaped alone
    const std::vector<double>* adv = &s.advances;
    auto width = [&](size_t a, size_t b) { return (*adv)[b] - (*adv)[a]; };
    auto fits = [&](double w) { return w <= limit + 1e-9; };
    // A piece of a word is drawn alone, without the kerning or joining its neighbours gave it.
    auto alone = [&](size_t a, size_t b) {
        if (adv == &s.advances) {
            kept = s.advances;
            adv = &kept;
        }
        shape(font, text.substr(a, b - a), s);
        return s.advances.back();
    };

    UErrorCode status = U_ZERO_ERROR;
    UText* utext = s.lines ? utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status) : nullptr;
    bool iterate = utext && U_SUCCESS(status);
    if (iterate) s.lines->setText(utext, status);
    bool splitWords = iterate && s.graphemes;
    if (splitWords) s.graphemes->setText(utext, status);
    auto nextBreak = [&](size_t after) {
        int32_t b = iterate ? s.lines->next() : icu::BreakIterator::DONE;
        return b == icu::BreakIterator::DONE || size_t(b) <= after ? text.size() : size_t(b);
    };
    auto nextGrapheme = [&](size_t after, size_t last) {
        int32_t b = s.graphemes->following(int32_t(after));
        return b == icu::BreakIterator::DONE || size_t(b) > last ? last : size_t(b);
    };
    auto previousGrapheme = [&](size_t before, size_t first) {
        int32_t b = s.graphemes->preceding(int32_t(before));
        return b == icu::BreakIterator::DONE || size_t(b) < first ? first : size_t(b);
    };

    std::vector<TextLine> made; // this paragraph's lines, bytes relative to text
    std::vector<size_t> inWord; // lines after the end of a broken word, measured alone at last
    auto full = [&] { return lines + made.size() >= maxLines; };
    double lineWidth = 0, pendingSpace = 0;
    bool hasContent = false, lineInWord = false;
    size_t lineStart = 0, lineEnd = 0;
    for (size_t start = 0; start < text.size() && !full();) {
        size_t end = nextBreak(start);
        size_t contentEnd = end;
        while (contentEnd > start && isBreakSpace(text[contentEnd - 1])) --contentEnd;
        double content = width(start, contentEnd), space = width(contentEnd, end);
        if (hasContent && !fits(lineWidth + pendingSpace + content)) {
            if (lineInWord) inWord.push_back(made.size());
            made.push_back({lineStart, lineEnd, lineWidth});
            lineWidth = content;
            lineStart = start;
            lineEnd = contentEnd;
            lineInWord = false;
        } else {
            lineWidth += pendingSpace + content;
            if (contentEnd > start) lineEnd = contentEnd;
        }
        if (lineStart == start && !fits(content) && splitWords && !full()) {
            // Each line of the word takes the most graphemes, at least one, that fit as drawn.
            for (size_t piece = start; !full();) {
                size_t cut = nextGrapheme(piece, contentEnd);
                for (size_t b; cut < contentEnd && fits(width(piece, b = nextGrapheme(cut, contentEnd)));)
                    cut = b;
                double w = alone(piece, cut);
                for (size_t back; !fits(w) && (back = previousGrapheme(cut, piece)) > piece;)
                    w = alone(piece, cut = back);
                if (cut == contentEnd) {
                    lineStart = piece;
                    lineWidth = w;
                    lineInWord = piece > start;
                    break;
                }
                made.push_back({piece, cut, w});
                piece = cut;
            }
        }
        pendingSpace = space;
        hasContent = true;
        start = end;
    }
    if (iterate) s.lines->setText(icu::UnicodeString()); // drop the borrowed text
    if (splitWords) s.graphemes->setText(icu::UnicodeString());
    if (utext) utext_close(utext);
    if (!full()) {
        if (lineInWord) inWord.push_back(made.size());
        made.push_back({lineStart, lineEnd, lineWidth});
    }
    for (size_t i : inWord) made[i].width = alone(made[i].begin, made[i].end);
    for (const TextLine& line : made) {
        widest = std::max(widest, line.width);
        if (out) out->push_back({offset + line.begin, offset + line.end, line.width});
    }
    lines += made.size();
}

// Calls each(paragraph, offset) for the paragraphs of text, a CR before the line feed dropped,
// while each returns true.
template <typename Each> void forEachParagraph(std::string_view text, Each&& each) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view paragraph = text.substr(pos, end - pos);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        if (!each(paragraph, pos) || nl == std::string_view::npos) break;
        pos = nl + 1;
    }
}

// The most lines a wrapped text is measured to: no text block is drawn taller.
size_t maxLinesOf(const LoadedFont& font) {
    return font.lineHeight > 0 ? size_t(std::max(1.0, std::ceil(kMaxTextHeight / font.lineHeight)))
                               : SIZE_MAX;
}

} // namespace

bool fileOf(FcPattern* font, FontFile& out) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    out = {reinterpret_cast<const char*>(file), index};
    return true;
}

std::string familyOf(FcPattern* font) {
    FcChar8* name = nullptr;
    return FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch && name
               ? reinterpret_cast<const char*>(name)
               : std::string();
}

bool measurerTookFonts() {
    return configurationTaken;
}

// Asks fontconfig for the preferred family, then the generic one, at the style's weight.
bool matchStyleFont(FcConfig* config, const FontStyle& style, FontFile& out) {
    if (!config) return false;
    FcPattern* pattern = stylePattern(config, style);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool found = fileOf(match, out);
    FcPatternDestroy(match);
    return found;
}

std::vector<std::string> fallbackFamiliesOf(std::string_view text, bool monospaced) {
    std::vector<std::string> out;
    const LoadedFont& font =
        FontCache::instance().font(monospaced ? MeasuredFont::classMember : MeasuredFont::nodeBody);
    if (!font.font) return out;
    // Made only once a character needs it, so text the style's font covers costs no list.
    const FamilyList* list = nullptr;
    std::vector<bool> used;
    for (size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(text.data(), i, text.size(), c);
        hb_codepoint_t glyph = 0;
        if (c < 0x20 || hb_font_get_nominal_glyph(font.font, hb_codepoint_t(c), &glyph)) continue;
        if (!list) {
            list = &familyList(monospaced);
            used.assign(list->names.size(), false);
        }
        const FamilyList& families = *list;
        for (size_t f = 0; f < families.names.size(); ++f)
            if (FcCharSetHasChar(families.chars[f], FcChar32(c))) {
                used[f] = true;
                break;
            }
    }
    for (size_t f = 0; f < used.size(); ++f)
        if (used[f]) out.push_back(list->names[f]);
    return out;
}

Size FontTextMeasurer::size(std::string_view text, MeasuredFont style) const {
    const FontStyle& fs = fontStyle(style);
    const LoadedFont& font = FontCache::instance().font(style);
    if (!font.font) {
        Size s = HeuristicTextMeasurer().size(text, style);
        return {std::ceil(s.width), std::ceil(s.height)};
    }
    double w = 0, h = 0;
    if (!text.empty()) {
        ThreadScratch& s = scratch();
        shape(font, text, s);
        w = s.advances.back();
        h = font.lineHeight;
    }
    return {std::max(roundUp(w) + fs.padWidth, fs.padWidth),
            std::max(roundUp(h) + fs.padHeight, fs.padHeight)};
}

Size FontTextMeasurer::size(std::string_view text, MeasuredFont style, double maxWidth) const {
    const FontStyle& fs = fontStyle(style);
    double limit = std::isnan(maxWidth) ? 1 : std::max(1.0, maxWidth);
    const LoadedFont& font = FontCache::instance().font(style);
    if (!font.font) {
        Size s = HeuristicTextMeasurer().size(text, style, limit);
        return {std::ceil(s.width), std::ceil(s.height)};
    }
    if (text.empty()) return {fs.padWidth, fs.padHeight};
    double widest = 0;
    size_t lines = 0, maxLines = maxLinesOf(font);
    forEachParagraph(text, [&](std::string_view paragraph, size_t) {
        wrapParagraph(font, paragraph, limit, maxLines, widest, lines);
        return lines < maxLines;
    });
    return {roundUp(widest) + fs.padWidth, roundUp(double(lines) * font.lineHeight) + fs.padHeight};
}

std::vector<TextLine> FontTextMeasurer::lines(std::string_view text, MeasuredFont style,
                                              double maxWidth) const {
    double limit = std::isnan(maxWidth) ? 1 : std::max(1.0, maxWidth);
    const LoadedFont& font = FontCache::instance().font(style);
    if (!font.font) return HeuristicTextMeasurer().lines(text, style, limit);
    std::vector<TextLine> out;
    if (text.empty()) return out;
    double widest = 0;
    size_t count = 0, maxLines = maxLinesOf(font);
    forEachParagraph(text, [&](std::string_view paragraph, size_t offset) {
        wrapParagraph(font, paragraph, limit, maxLines, widest, count, &out, offset);
        return count < maxLines;
    });
    return out;
}

double FontTextMeasurer::lineHeight(MeasuredFont style) const {
    const LoadedFont& font = FontCache::instance().font(style);
    return font.font ? font.lineHeight : HeuristicTextMeasurer().lineHeight(style);
}

} // namespace tarlo
