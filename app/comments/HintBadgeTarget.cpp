/*
 * Decides what a click on a hint badge opens and what its hover label says. Both work from the
 * hint's target: resolved against the source folder, it gives a path to open, or to ask an
 * application's name for. Failing that, the label falls back on the target's file name and the
 * click on a window request carrying the hint's text. The opener and the namer are shared by the
 * whole process and replaced through the two setters; without an opener a click does nothing.
 */
#include "app/comments/HintBadge.h"

// What a badge's click opens and how its hover label names it.

namespace tarlo {

namespace {

// Built on the first call, so a setter can run at any point of start-up; the reference lets it
// replace the shared handler in place.
HintOpener& opener() {
    static HintOpener handler;
    return handler;
}

HintApplicationNamer& applicationNamer() {
    static HintApplicationNamer namer;
    return namer;
}

// The label of a target: its last non-empty piece between slashes, else the target itself.
std::string fileNameLabel(const std::string& target) {
    std::string_view rest(target), last;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        if (!piece.empty()) last = piece;
        // The explicit empty view ends the loop: npos + 1 wraps to 0, so substr would return the
        // same rest for ever.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return last.empty() ? target : std::string(last);
}

} // namespace

void setHintOpener(HintOpener handler) {
    opener() = std::move(handler);
}

void setHintApplicationNamer(HintApplicationNamer namer) {
    applicationNamer() = std::move(namer);
}

std::string trimmedHintTitle(const std::string& title) {
    static const std::string_view marks[] = {"\u2197\uFE0F", " ",      "\u2197", "\u279A",
                                             "\u2192",       "\u21AA", "\u203A", "\u00BB"};
    std::string_view s(title);
    // A cut starts the marks over, because they can be stacked: "Plan » " loses the space, the
    // mark and the space before it, leaving "Plan". A title of marks alone comes out empty.
    for (bool cut = true; cut && !s.empty();) {
        cut = false;
        for (std::string_view mark : marks)
            if (s.ends_with(mark)) {
                s.remove_suffix(mark.size());
                cut = true;
                break;
            }
    }
    return std::string(s);
}

std::string HintBadge::targetSymbol() const {
    return namesMarkdownDocument(hint_.target.value_or("")) ? "arrow.up.forward.circle.fill"
                                                            : "chevron.left.forwardslash.chevron.right";
}

std::string HintBadge::actionLabel() const {
    if (hint_.title && !hint_.title->empty()) return trimmedHintTitle(*hint_.title);
    std::string target = hint_.target.value_or("");
    if (namesMarkdownDocument(target) || sourceDir_.isEmpty() || !applicationNamer())
        return fileNameLabel(target);
    HintTarget resolve{sourceDir_.toStdString(), std::nullopt, std::nullopt, hint_.target};
    if (std::optional<std::string> path = resolve.resolvedPath())
        if (std::optional<std::string> name = applicationNamer()(*path)) return "Open in " + *name;
    return fileNameLabel(target);
}

HintOpenRequest HintBadge::openRequest() const {
    HintOpenRequest request;
    // Without a source folder even an absolute target goes into the window request below, as does
    // an empty target, which resolves to nothing.
    if (hint_.target && !sourceDir_.isEmpty()) {
        HintTarget resolve{sourceDir_.toStdString(), std::nullopt, std::nullopt, hint_.target};
        if (std::optional<std::string> path = resolve.resolvedPath()) {
            request.linkedPath = *path;
            return request;
        }
    }
    HintTarget target;
    target.baseDir = sourceDir_.toStdString();
    if (hint_.title) target.title = trimmedHintTitle(*hint_.title);
    target.inlineText = hint_.text;
    target.relativePath = hint_.target;
    request.window = std::move(target);
    return request;
}

void HintBadge::open() {
    if (opener()) opener()(openRequest(), hostWidget());
}

} // namespace tarlo
