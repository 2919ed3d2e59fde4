#pragma once
// The file-system calls that move, create and remove documents, behind one seam so that tests
// can make any of them fail. Each returns 0 or the errno value of its failure.

#include <string>
#include <string_view>

namespace tarlo {

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // A rename that fails with EEXIST rather than replace what is at the target.
    virtual int renameNoReplace(const std::string& from, const std::string& to);
    // A new file holding the bytes; EEXIST when anything (a link too) is at the path.
    virtual int createNew(const std::string& path, std::string_view bytes);
    virtual int removeFile(const std::string& path);

    static FileSystem& real();
};

// Whether anything, a dangling link included, is at the path.
bool entryExists(const std::string& path);

} // namespace tarlo
