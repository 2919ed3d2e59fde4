/*
 * Rewrites the relative links of a document's prose so they work from the folder its page is
 * written to, and turns its pictures into data addresses. Both jobs pass over references that have
 * a scheme or are fragments, then use localPath to get a file path from the document's folder or
 * the repository's top. Links are worked out from the paths alone, while pictures are read from
 * disk and counted against a running total. That total and the notes last as long as the object,
 * so one object should serve one page.
 */
#include "engine/export/PageReferences.h"

#include "engine/export/ScriptDigest.h"
#include "engine/io/FileIO.h"

#include <filesystem>

namespace tarlo {

namespace fs = std::filesystem;

namespace {

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Setting bit 0x20 lowercases an ASCII letter, so one range test covers both cases.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int hi = 0, lo = 0;
        // A "%" without two hex digits after it stays as written, so "100%" and "%zz" survive,
        // while "%2F" gives 2 * 16 + 15 = 47, a slash.
        if (s[i] == '%' && i + 2 < s.size() && (hi = hexValue(s[i + 1])) >= 0 &&
            (lo = hexValue(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string percentEncodedPath(std::string_view s) {
    static constexpr std::string_view kKept = "/-._~!$&'()*+,;=:@";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        // Unsigned, since a negative char would index before the hex table: the bytes C3 A9 of "é"
        // become "%C3%A9".
        auto b = static_cast<unsigned char>(c);
        if (isAsciiAlnum(c) || kKept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// The media type of a picture a browser shows from its bytes, or nothing.
std::optional<std::string_view> pictureType(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
    // A RIFF container can hold other media, so the tag at byte 8 decides.
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    // Drawn as an image, an SVG runs no script and loads nothing.
    std::string_view head = bytes.substr(0, 4096);
    // SVG has no magic number: the text must open with "<" after an optional byte-order mark and
    // white space, and name "<svg" within its first 4096 bytes, which leaves room for a prolog or
    // comment.
    if (head.starts_with("\xef\xbb\xbf")) head.remove_prefix(3);
    size_t first = head.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && head[first] == '<' && head.find("<svg") != std::string_view::npos)
        return "image/svg+xml";
    return std::nullopt;
}

std::string sizeInMiB(size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

bool hasScheme(std::string_view url) {
    size_t i = 0;
    while (i < url.size() &&
           (isAsciiAlnum(url[i]) || (i > 0 && (url[i] == '+' || url[i] == '-' || url[i] == '.'))))
        ++i;
    // A scheme cannot start with a digit, and the colon must end the run: "a/b:c" stops at the
    // slash and has none.
    return i > 0 && i < url.size() && url[i] == ':' && !(url[0] >= '0' && url[0] <= '9');
}

PageSources PageSources::forDocument(const std::string& documentPath, const std::string& pagePath) {
    std::error_code error;
    PageSources sources;
    sources.documentFolder = fs::absolute(documentPath, error).lexically_normal().parent_path().string();
    sources.pageFolder = pagePath.empty()
                             ? sources.documentFolder
                             : fs::absolute(pagePath, error).lexically_normal().parent_path().string();
    std::string repository = repositoryFolder(sources.documentFolder);
    // The folder counts as a repository only if it holds a ".git" entry of whatever kind, as
    // linked work trees have a file there instead of a folder.
    if (fs::exists(fs::symlink_status(fs::path(repository) / ".git", error))) sources.repository = repository;
    return sources;
}

PageReferences::PageReferences(PageSources sources) : sources_(std::move(sources)) {}

std::optional<std::string> PageReferences::localPath(std::string_view path) const {
    if (sources_.documentFolder.empty() || path.empty()) return std::nullopt;
    std::string decoded = percentDecoded(path);
    // A zero byte would end the path early in system calls, so the name tested and the name opened
    // could differ.
    if (decoded.find('\0') != std::string::npos) return std::nullopt;
    if (decoded.front() == '/') {
        if (!sources_.repository) return std::nullopt;
        // Joining an absolute path would replace the repository folder, hence the slash is dropped
        // first.
        return (fs::path(*sources_.repository) / decoded.substr(1)).lexically_normal().string();
    }
    return (fs::path(sources_.documentFolder) / decoded).lexically_normal().string();
}

std::string PageReferences::linkHref(std::string_view url) const {
    if (url.empty() || url.front() == '#' || url.starts_with("//") || hasScheme(url)) return std::string(url);
    size_t end = url.find_first_of("?#");
    std::string_view path = url.substr(0, end), rest = end == std::string_view::npos ? "" : url.substr(end);
    bool besideDocument = sources_.pageFolder.empty() || sources_.pageFolder == sources_.documentFolder;
    // With the page in the document's folder, relative links already work; only those from the
    // repository's top still need rewriting.
    if (path.empty() || (path.front() != '/' && besideDocument)) return std::string(url);
    std::optional<std::string> target = localPath(path);
    if (!target) return std::string(url);
    const std::string& from = besideDocument ? sources_.documentFolder : sources_.pageFolder;
    // For a document in /r/docs and a page in /r/out, "a.md#x" leads to /r/docs/a.md and is
    // written "../docs/a.md#x". An empty result means no relative path exists, and the link stays
    // as it was.
    std::string relative = fs::path(*target).lexically_relative(from).generic_string();
    if (relative.empty()) return std::string(url);
    if (path.back() == '/' && !relative.ends_with('/')) relative += '/';
    // localPath decoded the path, so it is encoded again: a "#" or "?" in a file name would
    // otherwise start a fragment or query. The rest was never decoded and is added unchanged.
    return percentEncodedPath(relative) + std::string(rest);
}

PageReferences::Picture PageReferences::picture(std::string_view url) {
    if (url.empty() || url.front() == '#' || url.starts_with("//") || hasScheme(url)) return {};
    std::optional<std::string> path = localPath(url.substr(0, url.find_first_of("?#")));
    if (!path) return {};
    const std::string& within = sources_.repository ? *sources_.repository : sources_.documentFolder;
    // Comes before the size is read, so a picture outside the folder gives the same empty answer
    // as a missing one and leaves no note.
    if (liesOutside(*path, within)) return {};
    std::error_code error;
    uintmax_t size = fs::file_size(*path, error);
    if (error) return {};
    auto leftOut = [&](const std::string& why) {
        std::string note = std::string(url) + " left out of the page: " + why;
        notes_.push_back(note);
        return Picture{std::nullopt, note};
    };
    if (size > kMaxPageImageBytes) return leftOut("larger than " + sizeInMiB(kMaxPageImageBytes));
    // A picture left out adds nothing to the total, so a smaller one later may still fit.
    if (imageBytes_ + size > kMaxPageImagesBytes)
        return leftOut("the page's pictures would pass " + sizeInMiB(kMaxPageImagesBytes));
    std::string bytes;
    try {
        // The file can change after its size was taken, so the limit is passed to the read as
        // well, and the total grows by the bytes actually read.
        bytes = readRepositoryFile(*path, kMaxPageImageBytes);
    } catch (const FileError&) {
        return {};
    }
    std::optional<std::string_view> type = pictureType(bytes);
    if (!type) return {};
    imageBytes_ += bytes.size();
    return {"data:" + std::string(*type) + ";base64," +
                base64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            std::nullopt};
}

} // namespace tarlo
