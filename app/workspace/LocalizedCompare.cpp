#include "app/workspace/LocalizedCompare.h"

#include <memory>
#include <string_view>
#include <unicode/coll.h>
#include <unicode/locid.h>

namespace tarlo {

namespace {

// One numeric, secondary-strength collator, built once; each thread compares with its own clone
// because a collator is not safe to share between threads.
const icu::Collator* prototype() {
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale's collation is plain ASCII order; it gets the root order instead.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        c->setStrength(icu::Collator::SECONDARY);
        return U_FAILURE(status) ? std::unique_ptr<icu::Collator>() : std::move(c);
    }();
    return collator.get();
}

const icu::Collator* threadCollator() {
    thread_local const std::unique_ptr<icu::Collator> clone(prototype() ? prototype()->clone() : nullptr);
    return clone.get();
}

} // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    const icu::Collator* collator = threadCollator();
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                                   icu::StringPiece(b.data(), int32_t(b.size())), status);
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    return a.compare(b);
}

std::string localizedSortKey(std::string_view name) {
    const icu::Collator* collator = threadCollator();
    if (!collator) return std::string(name);
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
    std::string key(64, '\0');
    int32_t size = collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (size > int32_t(key.size())) {
        key.resize(size_t(size));
        size = collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    key.resize(size > 0 ? size_t(size - 1) : 0); // without the closing zero byte
    return key;
}

} // namespace tarlo
