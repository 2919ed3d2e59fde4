#pragma once
// A whole document's text that never changes once made, shared by every holder of that very text:
// the buffer's idea of the file and the text its document was parsed from are one string while
// they agree, not two copies of a text that may be tens of megabytes.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tarlo {

class SharedText {
  public:
    SharedText() = default;
    // Takes the text over (a copy only where the caller hands a copy).
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

    const std::string& str() const { return text_ ? *text_ : none(); }
    // The shared string itself (null for an empty text never set), for holders of its parts.
    const std::shared_ptr<const std::string>& shared() const { return text_; }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    bool empty() const { return str().empty(); }
    size_t size() const { return str().size(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }

  private:
    static const std::string& none() {
        static const std::string nothing;
        return nothing;
    }

    std::shared_ptr<const std::string> text_;
};

} // namespace tarlo
