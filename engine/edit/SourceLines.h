#pragma once
// A document cut into lines for editing, and joined again with the document's own ending.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// Lines view the source text (which must outlive this) or texts the edit stored with own().
class SourceLines {
  public:
    // Cut at every line feed; when any line ends in a carriage return the ending is CRLF and
    // one carriage return comes off each line, so a mixed text is joined all CRLF.
    explicit SourceLines(std::string_view text);
    SourceLines(const SourceLines&) = delete;
    SourceLines& operator=(const SourceLines&) = delete;

    std::vector<std::string_view> lines;
    std::string_view ending; // "\n" or "\r\n"

    // Keeps a new line's text alive as long as these lines.
    std::string_view own(std::string text);
    // Inserts a new line before index at (clamped to the end).
    void insert(size_t at, std::string text);
    // The lines joined with the ending, nothing after the last.
    std::string join() const;
    // join(), or the source text itself when the lines did not change, so an edit that does
    // not apply never normalises the endings.
    std::string result() const;

  private:
    bool unchanged() const;
    // join() and result() without the byte-order mark.
    std::string joinLines() const;
    std::string resultLines() const;

    std::string_view original_;
    bool canonical_ = true;
    bool byteOrderMark_ = false;
    size_t originalCount_ = 0;
    std::deque<std::string> owned_;
};

} // namespace tarlo
