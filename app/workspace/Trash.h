#pragma once
// Moving a file to the desktop Trash: "$XDG_DATA_HOME/Trash" for files on its volume, else
// "$topdir/.Trash/$uid" (where the administrator made a sticky ".Trash") or
// "$topdir/.Trash-$uid". Each trashed file gets "info/<name>.trashinfo" with its Path and
// DeletionDate. Never copies: a file that cannot be renamed into a trash stays where it is.

#include "app/workspace/FileSystem.h"

#include <optional>
#include <string>

namespace tarlo {

// A document moved to the Trash with its comments file: where each was and went, and how the
// workspace listed it.
struct TrashedDocument {
    std::string path, trashed;
    std::optional<std::string> sidecar, trashedSidecar;
    bool pinned = false, loose = false;
};

// The trashed file's new path, or nothing when the file stays in place.
std::optional<std::string> moveToTrash(const std::string& path, FileSystem& fs = FileSystem::real());

// Puts a file that moveToTrash moved to trashed back at path and drops its info file; false (and
// nothing changed) when the trashed file is gone or something stands at path now.
bool restoreFromTrash(const std::string& trashed, const std::string& path,
                      FileSystem& fs = FileSystem::real());

// "$XDG_DATA_HOME/Trash" (or its usual default).
std::string homeTrashFolder();

} // namespace tarlo
