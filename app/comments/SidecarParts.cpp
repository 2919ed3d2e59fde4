#include "app/comments/SidecarParts.h"

#include "app/comments/CommentSidecar.h"

#include <algorithm>

namespace tarlo {

std::shared_ptr<const SidecarParts>
SidecarPartCache::partsOf(const std::vector<Comment>& comments,
                          const std::function<bool(const Comment&)>& leftOut, int64_t nextNumber) {
    inSync_ = false;
    if (byId_.size() > 2 * comments.size() + 64) byId_.clear(); // deleted ones pile up
    auto parts = std::make_shared<SidecarParts>();
    parts->reserve(comments.size());
    const Comment* first = nullptr;
    int64_t highest = 0;
    for (const Comment& c : comments) {
        if (leftOut(c)) {
            // Not written yet: its number is given again should the app end now.
            if (c.number == nextNumber - 1) nextNumber = c.number;
            continue;
        }
        if (!first) first = &c;
        highest = std::max(highest, c.number);
        std::shared_ptr<const SidecarPart>& part = byId_[c.id];
        // A repeated id (a hand-merged file) keeps its own part; the cache holds the last.
        if (!part || *part->comment() != c) {
            if (!encodable(c)) return nullptr;
            part = std::make_shared<const SidecarPart>(c);
        }
        parts->push_back(part);
    }
    // The carrier is not kept for later saves.
    carrier_ = nextNumber > highest + 1;
    if (carrier_) {
        auto carrier =
            std::make_shared<const SidecarPart>(first ? std::optional(*first) : std::nullopt, nextNumber);
        if (first)
            (*parts)[0] = std::move(carrier);
        else
            parts->push_back(std::move(carrier));
    }
    inSync_ = parts->size() == comments.size();
    latest_ = parts;
    return parts;
}

std::shared_ptr<const SidecarParts> SidecarPartCache::withChanged(const std::vector<Comment>& comments,
                                                                  size_t index) {
    const Comment& c = comments[index];
    if (!inSync_ || !latest_ || latest_->size() != comments.size() || (index == 0 && carrier_) ||
        !encodable(c))
        return nullptr;
    auto part = std::make_shared<const SidecarPart>(c);
    byId_.insert_or_assign(c.id, part);
    auto parts = std::make_shared<SidecarParts>(*latest_);
    (*parts)[index] = std::move(part);
    latest_ = parts;
    return parts;
}

std::string joinParts(const SidecarParts& parts) {
    if (parts.empty()) return {};
    size_t size = 2;
    for (const auto& part : parts) size += part->text().size() + 1;
    std::string bytes = "[";
    bytes.reserve(size);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) bytes += ',';
        bytes += parts[i]->text();
    }
    bytes += ']'; // in place: a copy of a large sidecar costs as much as the join
    return bytes;
}

} // namespace tarlo
