/*
 * Keeps the workspace records of the projects folder in memory and mirrors changes back to disk,
 * one JSON file for a record. Construction settles the folder, reads it with load() and, when that
 * yields nothing, turns old settings into a first record. Later changes go through save(), which
 * updates projects_, signals and then writes; lookups answer from projects_ without reading the
 * record files again. Disk failures are swallowed, so the list in memory can be ahead of the files
 * for the rest of a run.
 */
#include "app/workspace/ProjectLibrary.h"

#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <dirent.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace tarlo {

namespace {

// 16 * 1,048,576 = 16,777,216 bytes, the limit load() hands to the reader for one record.
constexpr size_t kMaxRecordBytes = size_t{16} << 20;
// load() passes over file names that do not end in this, and remove() builds the name to unlink
// from the id plus this suffix, so both must agree with TarloProject::fileName().
constexpr std::string_view kRecordSuffix = ".tarloproject.json";
// The settings of the single-workspace design.
constexpr const char* kLegacyKeys[] = {"tarlo.scanRoots", "tarlo.scanRootsCustomized", "tarlo.showMarkdown",
                                       "tarlo.pinnedPaths"};

// A missing key or a value of another type gives an empty list. One element that is not a string
// discards the whole list rather than leaving a shortened one.
std::vector<std::string> stringList(const QSettings& settings, const char* key) {
    QVariant v = settings.value(key);
    std::vector<std::string> out;
    if (v.typeId() == QMetaType::QString) {
        out.push_back(v.toString().toStdString()); // QSettings stores a one-element list as a string
        return out;
    }
    if (v.typeId() != QMetaType::QStringList && v.typeId() != QMetaType::QVariantList) return out;
    for (const QVariant& e : v.toList()) {
        if (e.typeId() != QMetaType::QString) return {};
        out.push_back(e.toString().toStdString());
    }
    return out;
}

} // namespace

// With "Default" and "Default 2" taken, the base "Default" gives "Default 3". The loop ends
// because the list of names is finite.
std::string uniqueName(const std::string& base, const std::vector<std::string>& names) {
    auto taken = [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    if (!taken(base)) return base;
    for (int64_t n = 2;; ++n)
        if (std::string candidate = base + " " + std::to_string(n); !taken(candidate)) return candidate;
}

ProjectLibrary::ProjectLibrary(QSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), directory_(projectsDirectory(settings)) {
    // A folder that cannot be made is no reason to fail: load() then finds nothing to open and the
    // library starts empty.
    try {
        createDirectories(directory_);
    } catch (const FileError&) {}
    load();
    if (projects_.empty()) migrateLegacySettings();
}

std::string ProjectLibrary::projectsDirectory(const QSettings& settings) {
    QVariant v = settings.value("tarlo.projectsDirectory");
    // An empty string counts as unset, and so does a value that is not a string.
    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) return v.toString().toStdString();
    return defaultProjectsDirectory();
}

std::string ProjectLibrary::defaultProjectsDirectory() {
    return appDataFolder() + "/Projects";
}

void ProjectLibrary::sortProjects(std::vector<TarloProject>& projects) {
    std::stable_sort(projects.begin(), projects.end(), [](const TarloProject& a, const TarloProject& b) {
        return a.lastUsed() > b.lastUsed();
    });
}

// Replaces the list in memory with what the folder holds. A record that cannot be read or decoded
// is passed over by itself, so one damaged file does not hide the others.
void ProjectLibrary::load() {
    std::vector<TarloProject> loaded;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory_.c_str()), ::closedir);
    // A folder that did not open leaves dir null: the loop is skipped and the list becomes empty.
    while (dir) {
        dirent* entry = ::readdir(dir.get());
        if (!entry) break;
        std::string_view name = entry->d_name;
        if (!endsWith(name, kRecordSuffix)) continue;
        try {
            if (auto project =
                    decodeProject(readRegularFile(directory_ + "/" + std::string(name), kMaxRecordBytes)))
                loaded.push_back(std::move(*project));
        } catch (const FileError&) {}
    }
    // readdir gives no useful order, so the order by last use is made here; save() does not sort
    // again.
    sortProjects(loaded);
    setProjects(std::move(loaded));
}

void ProjectLibrary::save(const TarloProject& project) {
    // A record with a known id is replaced in its place, another is appended at the end.
    auto it = std::find_if(projects_.begin(), projects_.end(),
                           [&](const TarloProject& p) { return p.id == project.id; });
    if (it != projects_.end())
        *it = project;
    else
        projects_.push_back(project);
    // Listeners run before the file is written, and they see the change even when the write fails.
    emit projectsChanged();
    write(project);
}

void ProjectLibrary::write(const TarloProject& project) const {
    try {
        // The atomic writer replaces a link at the record's name instead of writing through it.
        writeFileAtomically(directory_ + "/" + project.fileName(), encodeProject(project));
    } catch (const std::exception&) {
        // Silent: the change stays in memory for this run.
    }
}

void ProjectLibrary::remove(const std::string& id) {
    auto matches = [&](const TarloProject& p) { return p.id == id; };
    // An id no record carries stops here, before it can become part of a path to unlink, and no
    // signal is sent.
    if (std::none_of(projects_.begin(), projects_.end(), matches)) return;
    ::unlink((directory_ + "/" + id + std::string(kRecordSuffix)).c_str());
    projects_.erase(std::remove_if(projects_.begin(), projects_.end(), matches), projects_.end());
    // Both signals come after the erase, so a listener that asks for the id again gets nothing.
    emit projectRemoved(id);
    emit projectsChanged();
}

std::optional<TarloProject> ProjectLibrary::project(const std::string& id) const {
    for (const TarloProject& p : projects_)
        if (p.id == id) return p;
    return std::nullopt;
}

void ProjectLibrary::markOpened(const std::string& id) {
    std::optional<TarloProject> p = project(id);
    if (!p) return;
    // Works on the copy that project() returned; save() puts it back under the same id. Its place
    // in projects() stays the same even though its last use is now newer.
    p->lastOpenedAt = nowDate();
    save(*p);
}

namespace {

// The most recently used record one of whose paths (canonical) matches.
std::optional<TarloProject> mostRecent(const std::vector<TarloProject>& projects,
                                       std::vector<std::string> TarloProject::*paths,
                                       const std::function<bool(const std::string&)>& matches) {
    const TarloProject* best = nullptr;
    for (const TarloProject& p : projects) {
        const std::vector<std::string>& list = p.*paths;
        bool hit = std::any_of(list.begin(), list.end(),
                               [&](const std::string& f) { return matches(canonicalPath(f)); });
        // The strict comparison lets the earlier record in the list win when two were last used at
        // the same time. best points into projects, so the result is copied on return.
        if (hit && (!best || p.lastUsed() > best->lastUsed())) best = &p;
    }
    return best ? std::optional<TarloProject>(*best) : std::nullopt;
}

} // namespace

std::optional<TarloProject> ProjectLibrary::projectContaining(const std::string& path) const {
    // Made canonical once here; mostRecent() does the same for the stored side, so two spellings
    // of a path through links still match.
    std::string canonical = canonicalPath(path);
    return mostRecent(projects_, &TarloProject::folders,
                      [&](const std::string& folder) { return isWithin(canonical, folder); });
}

std::optional<TarloProject> ProjectLibrary::projectListing(const std::string& path) const {
    std::string canonical = canonicalPath(path);
    return mostRecent(projects_, &TarloProject::looseFiles,
                      [&](const std::string& file) { return file == canonical; });
}

std::string ProjectLibrary::uniqueProjectName(const std::string& base) const {
    std::vector<std::string> names;
    for (const TarloProject& p : projects_) names.push_back(p.name);
    return uniqueName(base, names);
}

// The name is taken as given: a caller that wants it distinct asks uniqueProjectName() first. The
// returned record is a copy, and changes to it need another save().
TarloProject ProjectLibrary::createProject(std::string name, std::vector<std::string> folders) {
    TarloProject p = TarloProject::make(std::move(name), std::move(folders));
    save(p);
    return p;
}

void ProjectLibrary::migrateLegacySettings() {
    // Only settings an earlier version really wrote become a workspace: a first start makes none.
    if (std::none_of(std::begin(kLegacyKeys), std::end(kLegacyKeys),
                     [&](const char* key) { return settings_.contains(key); }))
        return;
    // The old keys are read but not erased, so a later start that finds no record migrates them
    // again.
    std::vector<std::string> roots = stringList(settings_, "tarlo.scanRoots");
    // An empty list is kept when the customized flag says it was chosen; without the flag the
    // default folders take its place.
    if (roots.empty() && !settings_.value("tarlo.scanRootsCustomized", false).toBool())
        roots = defaultScanRoots();
    TarloProject p = TarloProject::make("Default", std::move(roots));
    p.showMarkdown = settings_.value("tarlo.showMarkdown", false).toBool();
    p.pinnedPaths = stringList(settings_, "tarlo.pinnedPaths");
    save(p);
}

void ProjectLibrary::setProjects(std::vector<TarloProject> projects) {
    // Compared before the move, while both lists are whole; reloading an unchanged folder sends no
    // signal.
    bool same = projects == projects_;
    projects_ = std::move(projects);
    if (!same) emit projectsChanged();
}

} // namespace tarlo
