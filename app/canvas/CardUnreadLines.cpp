#include "app/canvas/CardUnreadLines.h"

#include "app/canvas/CachedCard.h"
#include "app/canvas/CardChrome.h"
#include "engine/model/DiagramLimits.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

#include <QCoreApplication>

namespace tarlo {

CardUnreadLines::CardUnreadLines(QGraphicsItem* card, std::function<void(UnreadLinesBadge*)> made)
    : card_(card), made_(std::move(made)) {}

CardUnreadLines::~CardUnreadLines() {
    wanted_->fetch_add(1);
}

std::vector<UnreadLinesBadge::Line> CardUnreadLines::linesOf(const Diagram& diagram) {
    std::vector<std::string> lines;
    for (std::string_view line : splitLines(std::string_view(diagram.rawSource))) lines.emplace_back(line);
    return UnreadLinesBadge::linesOf(lineReports(lines, diagram.kind), lines, diagram.bodyStartLine);
}

void CardUnreadLines::find(const std::shared_ptr<const Diagram>& diagram, bool shown) {
    if (!shown || !diagram) {
        wanted_->fetch_add(1);
        from_.reset();
        show({});
        return;
    }
    const bool same = from_ && (from_ == diagram || (from_->rawSource == diagram->rawSource &&
                                                     from_->bodyStartLine == diagram->bodyStartLine));
    from_ = diagram; // the newest, so an older document is not kept for it
    if (same) return;
    const uint64_t ticket = wanted_->fetch_add(1) + 1;
    if (laysOutQuickly(*diagram)) return show(linesOf(*diagram));
    // The lines shown stay until the new ones come (the ticket outlives this object, which bumps
    // it as it goes).
    CachedCard::drawingWorkers().start(
        [this, ticket, wanted = wanted_, diagram] {
            if (wanted->load() != ticket) return;
            auto lines = std::make_shared<std::vector<UnreadLinesBadge::Line>>(linesOf(*diagram));
            QMetaObject::invokeMethod(
                qApp,
                [this, ticket, wanted, lines] {
                    if (wanted->load() == ticket) show(std::move(*lines));
                },
                Qt::QueuedConnection);
        },
        2); // ahead of layouts: it is quicker, and says what the card will not draw
}

void CardUnreadLines::show(std::vector<UnreadLinesBadge::Line> lines) {
    lines_ = std::move(lines);
    if (!badge_ && lines_.empty()) return;
    badge()->setLines(lines_);
    place(cardSize_);
}

void CardUnreadLines::place(QSizeF cardSize) {
    cardSize_ = cardSize;
    if (badge_) badge_->setPos(CardChrome::padding, cardSize.height() - UnreadLinesBadge::height / 2);
}

UnreadLinesBadge* CardUnreadLines::badge() {
    if (!badge_) {
        badge_ = new UnreadLinesBadge(card_);
        made_(badge_);
        badge_->setScheme(scheme_);
        badge_->setOnReveal(onReveal_);
        badge_->setLines(lines_);
        place(cardSize_);
    }
    return badge_;
}

void CardUnreadLines::setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    if (badge_) badge_->setScheme(scheme);
}

void CardUnreadLines::setOnReveal(std::function<void(int64_t line)> onReveal) {
    onReveal_ = std::move(onReveal);
    if (badge_) badge_->setOnReveal(onReveal_);
}

} // namespace tarlo
