// A card comment names the element it was placed on, or says it cannot, whichever way the file
// changed: while no window showed it, while the window showed another document, or while shown.
#include "../../support/CommentDocuments.h"
#include "../../support/CommentView.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentElement.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

using namespace tarlo;

namespace {

using test::fence;
using test::kAlpha;
using test::kIntro;
using View = test::CommentView;

enum class Mode { closed, elsewhere, shown };
constexpr Mode kModes[] = {Mode::closed, Mode::elsewhere, Mode::shown};

const char* name(Mode m) {
    return m == Mode::closed ? "closed" : m == Mode::elsewhere ? "on another document" : "shown";
}

// One window on p.tarlo.md and the view that lends it card frames.
struct Window {
    QTemporaryDir dir;
    std::string path = (dir.path() + "/p.tarlo.md").toStdString();
    std::unique_ptr<CommentStore> store = std::make_unique<CommentStore>();
    View view;

    void open(const std::string& text, const std::string& document = "p.tarlo.md") {
        store->load((dir.path() + "/").toStdString() + document);
        showResolved(Tarlo::parse(text));
    }
    void showResolved(const TarloDocument& doc) {
        view.show(doc);
        store->setCardFrames(&view.frames);
        store->resolveAnchors(doc);
    }
    // The file becomes text in the given way; the window ends showing it.
    TarloDocument change(const std::string& text, Mode mode) {
        TarloDocument after = Tarlo::parse(text);
        if (mode == Mode::shown) {
            store->resolveAnchors(after);
            view.show(after);
            store->attachBlockAnchors(); // as the canvas does once its cards moved
            return after;
        }
        CommentStore::waitForSaved();
        if (mode == Mode::closed) store = std::make_unique<CommentStore>();
        if (mode == Mode::elsewhere) open(kIntro, "other.tarlo.md");
        store->load(path);
        showResolved(after);
        return after;
    }
    std::string sidecar() const {
        CommentStore::waitForSaved();
        std::string sidecar = CommentStore::sidecarPath(path);
        return std::filesystem::exists(sidecar) ? readFile(sidecar) : std::string();
    }
};

// The source line a comment's context line names, or its label when it names no line of an
// element ("[element ambiguous: ...]").
std::string named(const CommentStore& store, const Comment& c, const TarloDocument& doc,
                  const std::string& text) {
    std::string line = contextLine(store, c, doc.blocks, "p.tarlo.md");
    if (line.find("ambiguous") != std::string::npos || line.find("removed") != std::string::npos)
        return line.substr(line.find(' ') + 1);
    size_t colon = line.find(':'), space = line.find(' ');
    if (colon == std::string::npos || colon > space) return line;
    int64_t n = std::stoll(line.substr(colon + 1, space - colon - 1));
    size_t at = 0;
    for (int64_t i = 1; i < n && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

// The edge of a block whose label is this, as the source names it.
SourceTarget edgeLabelled(View& view, size_t block, const std::string& label) {
    for (const LaidOutEdge& e : view.layout(block).edges)
        if (e.edge.label == label)
            return SourceTarget{SourceTarget::Edge{e.edge.from, e.edge.to, e.edge.order}};
    ADD_FAILURE() << "no edge labelled " << label;
    return {};
}

// A point on an edge halfway along it, where no node stands.
QPointF onEdge(View& view, size_t block, const std::string& label) {
    const SourceTarget edge = edgeLabelled(view, block, label);
    const auto& target = std::get<SourceTarget::Edge>(edge.value);
    for (const LaidOutEdge& e : view.layout(block).edges) {
        if (e.edge.order != target.order || e.path.size() < 2) continue;
        double length = 0;
        for (size_t i = 1; i < e.path.size(); ++i)
            length += std::hypot(e.path[i].x - e.path[i - 1].x, e.path[i].y - e.path[i - 1].y);
        double left = length / 2;
        for (size_t i = 1; i < e.path.size(); ++i) {
            double step = std::hypot(e.path[i].x - e.path[i - 1].x, e.path[i].y - e.path[i - 1].y);
            if (step >= left && step > 0) {
                double t = left / step;
                QPointF local(e.path[i - 1].x + t * (e.path[i].x - e.path[i - 1].x),
                              e.path[i - 1].y + t * (e.path[i].y - e.path[i - 1].y));
                return view.frames.inner().at(int64_t(block)).topLeft() + local;
            }
            left -= step;
        }
    }
    return {};
}

const std::string kSiblingSeq = "sequenceDiagram\nparticipant S as Server\nparticipant DB as Store\n";
const std::string kSave = "S->>DB: Save chunk\nDB-->>S: Saved";
const std::string kSiblingFlow = "flowchart LR\nA[Start] --> B{Auth ok?}\n";
const std::string kNo = "B -->|no| R[Retry]\nB -->|yes| C[Store]";
const std::string kTableHead = "| Step | Owner | Days |\n|---|---|---|\n| Plan | Ann | 2 |\n";
const std::string kBuild = "| Build | Ben | 5 |\n| Ship | Cy | 1 |\n\n";

std::string siblingsDocument(const std::string& message, const std::string& edge, const std::string& row) {
    return kIntro + fence(kSiblingSeq + message + kSave) + fence(kSiblingFlow + edge + kNo) + kTableHead +
           row + kBuild;
}

// A point on the n-th element (from 0) drawn with this title in a block's diagram (a gantt task, a
// journey step, a timeline period, a note, a sequence frame) where a hit names an element of
// that kind, inside no deeper frame.
QPointF onTitled(View& view, size_t block, const std::string& title, size_t n) {
    LaidOutDiagram laid = view.layout(block);
    std::vector<Rect> drawn;
    size_t kind = 0;
    for (const GanttBar& b : laid.bars)
        if (b.task.title == title)
            drawn.push_back(b.barFrame), kind = SourceTarget{SourceTarget::GanttTask{}}.value.index();
    if (laid.journeyLaid)
        for (const auto& s : laid.journeyLaid->steps)
            if (s.step.label == title)
                drawn.push_back(s.labelFrame), kind = SourceTarget{SourceTarget::JourneyStep{}}.value.index();
    if (laid.timelineLaid)
        for (const auto& p : laid.timelineLaid->periods)
            if (p.period.label == title)
                drawn.push_back(p.labelFrame),
                    kind = SourceTarget{SourceTarget::TimelinePeriod{}}.value.index();
    for (const LaidOutNote& note : laid.notes)
        if (note.note.text == title)
            drawn.push_back(note.frame), kind = SourceTarget{SourceTarget::Note{}}.value.index();
    for (const LaidOutFrame& f : laid.frames)
        if (f.label == title)
            drawn.push_back(f.rect), kind = SourceTarget{SourceTarget::SequenceFrame{}}.value.index();
    if (n >= drawn.size()) {
        ADD_FAILURE() << "no element " << n << " titled " << title;
        return {};
    }
    const Rect& r = drawn[n];
    auto inside = [](const Rect& a, Point p) {
        return p.x > a.origin.x && p.x < a.origin.x + a.size.width && p.y > a.origin.y &&
               p.y < a.origin.y + a.size.height;
    };
    for (double y = r.origin.y + 1; y < r.origin.y + r.size.height; y += 2)
        for (double x = r.origin.x + 1; x < r.origin.x + r.size.width; x += 2) {
            Point p{x, y};
            std::optional<SourceTarget> hit = Tarlo::hitTest(laid, p);
            if (!hit || hit->value.index() != kind) continue;
            bool deeper = false;
            for (const Rect& other : drawn)
                deeper = deeper || (&other != &r && inside(r, other.origin) && inside(other, p));
            if (!deeper) return view.frames.inner().at(int64_t(block)).topLeft() + QPointF(x, y);
        }
    ADD_FAILURE() << "no point on element " << n << " titled " << title;
    return {};
}

// The 1-based lines of a text that start with this, in order.
std::vector<int64_t> linesStarting(const std::string& text, const std::string& start) {
    std::vector<int64_t> out;
    int64_t line = 1;
    for (size_t at = 0;; ++line) {
        size_t end = text.find('\n', at);
        std::string_view l(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
        if (l.substr(0, start.size()) == start) out.push_back(line);
        if (end == std::string::npos) return out;
        at = end + 1;
    }
}

// The source line a comment's context line names, or 0 when it says it cannot tell.
int64_t namedLine(const CommentStore& store, const Comment& c, const TarloDocument& doc) {
    std::string line = contextLine(store, c, doc.blocks, "p.tarlo.md");
    if (line.find("ambiguous") != std::string::npos) return 0;
    size_t colon = line.find(':'), space = line.find(' ');
    if (colon == std::string::npos || colon > space) return -1;
    return std::stoll(line.substr(colon + 1, space - colon - 1));
}

} // namespace

// Tasks, steps, periods, notes and frames that share a title are told apart by their section or
// place and their order: a comment on the second of two names it from the start, and after a
// look-alike is inserted before it, names it still or says it cannot tell, never another one.
TEST(CommentTarget, LookAlikesWithTheSameTitleAreToldApart) {
    const std::string kGantt = "gantt\ndateFormat YYYY-MM-DD\n";
    const std::string kSequence = "sequenceDiagram\nparticipant A\nparticipant B\n";
    struct Case {
        const char* name;
        std::string before, after;
        std::string title;
        std::string start;   // the lines that declare elements with that title start so
        bool mayBeAmbiguous; // its look-alikes are identical: saying so is right too
    } cases[] = {
        {"gantt task in the second of two sections",
         kGantt + "section Alpha\nDesign :a1, 2024-01-01, 3d\nReview :a2, after a1, 1d\n"
                  "section Beta\nBuild :b1, after a2, 4d\nReview :b2, after b1, 2d",
         kGantt + "section Alpha\nReview :a0, 2024-01-01, 1d\nDesign :a1, 2024-01-01, 3d\n"
                  "Review :a2, after a1, 1d\nsection Beta\nBuild :b1, after a2, 4d\nReview :b2, after b1, 2d",
         "Review", "Review", false},
        {"gantt task second in its section",
         kGantt +
             "section Beta\nReview :r1, 2024-01-01, 1d\nBuild :b1, after r1, 4d\nReview :r2, after b1, 2d",
         kGantt + "section Beta\nReview :r0, 2024-01-01, 1d\nReview :r1, 2024-01-01, 1d\n"
                  "Build :b1, after r1, 4d\nReview :r2, after b1, 2d",
         "Review", "Review", true},
        {"journey step in the second section",
         "journey\ntitle Trip\nsection Morning\nTravel: 3: Me\nWork: 2: Me\nsection Evening\nTravel: 4: Me",
         "journey\ntitle Trip\nsection Morning\nTravel: 5: Me\nTravel: 3: Me\nWork: 2: Me\n"
         "section Evening\nTravel: 4: Me",
         "Travel", "Travel", false},
        {"timeline period in the second section",
         "timeline\ntitle Releases\nsection 2023\nSpring : Alpha\nsection 2024\nSpring : Beta",
         "timeline\ntitle Releases\nsection 2023\nSpring : Pre\nSpring : Alpha\nsection 2024\nSpring : Beta",
         "Spring", "Spring", false},
        {"the second of two identical notes",
         kSequence + "A->>B: hello\nNote over A,B: check\nB->>A: reply\nNote over A,B: check",
         kSequence + "Note over A,B: check\nA->>B: hello\nNote over A,B: check\nB->>A: reply\n"
                     "Note over A,B: check",
         "check", "Note", true},
        {"a note with the text of one over other participants",
         kSequence + "A->>B: hello\nNote over A,B: check\nB->>A: reply\nNote right of B: check",
         kSequence + "A->>B: hello\nNote over A,B: check\nNote over A,B: check\nB->>A: reply\n"
                     "Note right of B: check",
         "check", "Note", false},
        {"the second of two frames with one label",
         kSequence + "loop retry\nA->>B: ping\nend\nloop retry\nB->>A: pong\nend",
         kSequence +
             "loop retry\nA->>B: first\nend\nloop retry\nA->>B: ping\nend\nloop retry\nB->>A: pong\nend",
         "retry", "loop retry", true},
    };
    for (Mode mode : kModes)
        for (const Case& c : cases) {
            Window w;
            std::string before = kIntro + fence(c.before), after = kIntro + fence(c.after);
            w.open(before);
            w.store->addComment(onTitled(w.view, 1, c.title, 1), PointAnchorPolicy::containingCard);
            w.store->setText("why?", w.store->comments()[0].id);
            w.store->setFocusedID(std::nullopt);
            std::vector<int64_t> was = linesStarting(before, c.start), is = linesStarting(after, c.start);
            ASSERT_EQ(was.size(), 2u);
            ASSERT_EQ(is.size(), 3u);
            ASSERT_EQ(namedLine(*w.store, w.store->comments()[0], w.view.doc), was[1])
                << c.name << ": named at once";
            std::vector<Comment> placed = w.store->comments();
            TarloDocument now = w.change(after, mode);
            ASSERT_EQ(w.store->comments().size(), 1u);
            int64_t named = namedLine(*w.store, w.store->comments()[0], now);
            if (!(c.mayBeAmbiguous && named == 0)) {
                EXPECT_EQ(named, is[2]) << name(mode) << ", " << c.name;
            }
            if (mode != Mode::shown) continue;
            // Recorded before look-alikes were told apart: the title alone, which names the first.
            // Shown as it was placed, the pin tells which it is.
            CommentElement& e = *placed[0].placedOn->element;
            e.siblings.reset();
            std::visit(
                [](auto& v) {
                    if constexpr (requires { v.rank; }) v.rank = 0;
                },
                e.target.value);
            Window older;
            writeFileAtomically(CommentStore::sidecarPath(older.path), encodeComments(placed));
            older.open(before);
            EXPECT_EQ(namedLine(*older.store, older.store->comments()[0], older.view.doc), was[1])
                << c.name << ": an older record";
            now = older.change(after, mode);
            named = namedLine(*older.store, older.store->comments()[0], now);
            if (!(c.mayBeAmbiguous && named == 0)) {
                EXPECT_EQ(named, is[2]) << c.name << ": an older record, changed";
            }
        }
}

// An element whose identity stays is the same element whatever its title, section or columns
// became, and a quote stays in the prose card and the paragraph it was placed in when an identical
// copy of the card appears after it, or of the paragraph further on within the card: each names
// what it was placed on, in every mode.
TEST(CommentTarget, AnElementIsTheSameWhateverItsTitleSectionOrColumnsBecame) {
    const std::string kGantt = "gantt\ndateFormat YYYY-MM-DD\nsection Alpha\nDesign :a1, 2024-01-01, 3d\n"
                               "Review :a2, after a1, 1d\n";
    const std::string kTable =
        "| Step | Owner | Days |\n|---|---|---|\n| Build | Dee | 3 |\n| Build | Ben | 5 |\n\n";
    const std::string kPara = "Each call gets a retry, and a retry waits a second.\n\n";
    struct Case {
        const char* name;
        std::string before, after;
        std::function<void(Window&)> place;
        std::string start; // the named line starts so in the changed text
        size_t which;      // the one of those lines, from 0
    } cases[] = {
        {"a task renamed, keeping its id",
         kIntro + fence(kGantt + "section Beta\nBuild :b0, after a2, 4d\nReview :b1, after b0, 2d"),
         kIntro + fence(kGantt + "section Beta\nBuild :b0, after a2, 4d\nReview B :b1, after b0, 2d"),
         [](Window& w) {
             w.store->addComment(onTitled(w.view, 1, "Review", 1), PointAnchorPolicy::containingCard);
         },
         "Review", 1},
        {"a task's section renamed",
         kIntro + fence(kGantt + "section Beta\nBuild :b0, after a2, 4d\nReview :b1, after b0, 2d"),
         kIntro + fence(kGantt + "section Beta two\nBuild :b0, after a2, 4d\nReview :b1, after b0, 2d"),
         [](Window& w) {
             w.store->addComment(onTitled(w.view, 1, "Review", 1), PointAnchorPolicy::containingCard);
         },
         "Review", 1},
        {"a step's section renamed",
         kIntro + fence("journey\ntitle Trip\nsection Out\nTravel: 3: Me\nWork: 2: Me\nsection Back\n"
                        "Travel: 4: Me"),
         kIntro + fence("journey\ntitle Trip\nsection Out\nTravel: 3: Me\nWork: 2: Me\nsection Back home\n"
                        "Travel: 4: Me"),
         [](Window& w) {
             w.store->addComment(onTitled(w.view, 1, "Travel", 1), PointAnchorPolicy::containingCard);
         },
         "Travel", 1},
        {"a period's section renamed",
         kIntro +
             fence("timeline\ntitle Releases\nsection Early\nSpring : Alpha\nsection Late\nSpring : Beta"),
         kIntro +
             fence("timeline\ntitle Releases\nsection Early\nSpring : Alpha\nsection Later\nSpring : Beta"),
         [](Window& w) {
             w.store->addComment(onTitled(w.view, 1, "Spring", 1), PointAnchorPolicy::containingCard);
         },
         "Spring", 1},
        {"a step renamed",
         kIntro + fence("journey\ntitle Trip\nsection Out\nTravel: 3: Me\nWork: 2: Me\nsection Back\n"
                        "Travel: 4: Me"),
         kIntro + fence("journey\ntitle Trip\nsection Out\nTravel: 3: Me\nWork: 2: Me\nsection Back\n"
                        "Fly home: 4: Me"),
         [](Window& w) {
             w.store->addComment(onTitled(w.view, 1, "Travel", 1), PointAnchorPolicy::containingCard);
         },
         "Fly home", 0},
        {"a period renamed",
         kIntro +
             fence("timeline\ntitle Releases\nsection Early\nSpring : Alpha\nsection Late\nSpring : Beta"),
         kIntro +
             fence("timeline\ntitle Releases\nsection Early\nSpring : Alpha\nsection Late\nAutumn : Beta"),
         [](Window& w) {
             w.store->addComment(onTitled(w.view, 1, "Spring", 1), PointAnchorPolicy::containingCard);
         },
         "Autumn", 0},
        {"a column added to a table", kIntro + kTable + "Outro.\n",
         kIntro + "| Step | Owner | Days | Note |\n|---|---|---|---|\n| Build | Dee | 3 | a |\n| Build | Ben "
                  "| 5 | b |\n\n"
                  "Outro.\n",
         [](Window& w) {
             w.store->addComment(w.view.on(1, SourceTarget{SourceTarget::TableRow{1}}),
                                 PointAnchorPolicy::containingCard);
         },
         "| Build |", 1},
        {"a copy of a paragraph and its diagram pasted right after them", kPara + kAlpha + "Outro.\n",
         kPara + kAlpha + kPara + kAlpha + "Outro.\n",
         [](Window& w) {
             // Its second "a retry", as the card takes it: the text around it within the card.
             w.store->addComment(ProseAnchor{"a retry", "Each call gets a retry, and ", " waits a second."},
                                 w.view.frames.inner().at(0).center(), 0);
         },
         "Each call", 0},
        {"a copy of a paragraph pasted after the next one in its card", kIntro + kPara + "Outro.\n",
         kIntro + kPara + "Outro.\n\n" + kPara,
         [](Window& w) {
             // Its second "a retry", anchored as the card anchors a selection of its text.
             const auto& prose = *w.view.doc.blocks.at(0).prose();
             std::string text = ProseRenderedProjection::render(prose.text).text;
             auto at = int64_t(text.find("a retry", text.find("a retry") + 1));
             std::optional<ProseAnchor> quote = ProseAnchorResolver::anchor({at, at + 7}, text);
             ASSERT_TRUE(quote);
             w.store->addComment(*quote, w.view.frames.inner().at(0).center(), 0);
         },
         "Each call", 0},
    };
    for (Mode mode : kModes)
        for (const Case& c : cases) {
            Window w;
            w.open(c.before);
            c.place(w);
            w.store->setText("why?", w.store->comments()[0].id);
            w.store->setFocusedID(std::nullopt);
            TarloDocument now = w.change(c.after, mode);
            ASSERT_EQ(w.store->comments().size(), 1u);
            std::vector<int64_t> lines = linesStarting(c.after, c.start);
            ASSERT_LT(c.which, lines.size()) << c.name;
            EXPECT_EQ(namedLine(*w.store, w.store->comments()[0], now), lines[c.which])
                << name(mode) << ", " << c.name << ": "
                << contextLine(*w.store, w.store->comments()[0], now.blocks, "p.tarlo.md");
        }
}

// Siblings with the same ends or the same first cell are told apart by their label, cells and order;
// two that cannot be told apart make the comment say so and name neither.
TEST(CommentTarget, SiblingsWithTheSameEndsOrFirstCellAreToldApart) {
    const char* kAmbiguous = "ambiguous";
    struct Case {
        const char* name;
        std::string after;
        std::vector<const char*> expected; // on the named line, per comment
    } cases[] = {
        {"a message between the same participants above",
         siblingsDocument("S->>DB: Reserve space\n", "", ""),
         {"Save chunk", "|no|", "Ben"}},
        {"an edge with the same ends declared before",
         siblingsDocument("", "B -->|retry| R\n", ""),
         {"Save chunk", "|no|", "Ben"}},
        {"a row with the same first cell above",
         siblingsDocument("", "", "| Build | Dee | 3 |\n"),
         {"Save chunk", "|no|", "Ben"}},
        {"an identical message above",
         siblingsDocument("S->>DB: Save chunk\n", "", ""),
         {kAmbiguous, "|no|", "Ben"}},
        {"an identical row above",
         siblingsDocument("", "", "| Build | Ben | 5 |\n"),
         {"Save chunk", "|no|", kAmbiguous}},
        {"the only message between them renamed",
         kIntro + fence(kSiblingSeq + "S->>DB: Save chunks\nDB-->>S: Saved") + fence(kSiblingFlow + kNo) +
             kTableHead + kBuild,
         {"Save chunks", "|no|", "Ben"}},
    };
    for (Mode mode : kModes)
        for (const Case& c : cases) {
            Window w;
            std::string before = siblingsDocument("", "", "");
            w.open(before);
            w.store->addComment(onEdge(w.view, 1, "Save chunk"), PointAnchorPolicy::containingCard);
            w.store->addComment(onEdge(w.view, 2, "no"), PointAnchorPolicy::containingCard);
            w.store->addComment(w.view.on(3, SourceTarget{SourceTarget::TableRow{1}}),
                                PointAnchorPolicy::containingCard);
            for (const Comment& placed : w.store->comments()) w.store->setText("why?", placed.id);
            w.store->setFocusedID(std::nullopt);
            std::vector<std::string> was;
            for (const Comment& placed : w.store->comments())
                was.push_back(named(*w.store, placed, w.view.doc, before));
            ASSERT_EQ(was, (std::vector<std::string>{"S->>DB: Save chunk", "B -->|no| R[Retry]",
                                                     "| Build | Ben | 5 |"}));
            TarloDocument after = w.change(c.after, mode);
            ASSERT_EQ(w.store->comments().size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                std::string now = named(*w.store, w.store->comments()[i], after, c.after);
                EXPECT_NE(now.find(c.expected[i]), std::string::npos)
                    << name(mode) << ", " << c.name << ": #" << i + 1 << " names " << now;
                if (c.expected[i] == kAmbiguous) {
                    EXPECT_FALSE(w.store->placedElement(w.store->comments()[i]))
                        << c.name << ": names neither";
                }
            }
        }
}

// An identical copy of a table inserted right beside a commented one could be either one: the
// comment on it says so, while the quote stays where it was. So with a paragraph: a copy pasted
// right before the quoted one and a copy pasted right after it leave the same bytes, so the quote
// says it cannot tell which is its own, never taking the copy.
TEST(CommentTarget, AnIdenticalCopyBesideACommentedBlockIsAmbiguous) {
    const std::string kPara = "The retry budget is shared by all calls.\n\n";
    const std::string kTable = "| Step | Owner |\n|---|---|\n| Plan | Ann |\n| Build | Ben |\n\n";
    const std::string before = kIntro + kPara + kTable + "Outro.\n";
    struct Case {
        const char* name;
        std::string after;
        std::vector<const char*> expected; // on the named line: the prose comment's, the row's
    } cases[] = {
        {"a copy of the table right above it",
         kIntro + kPara + kTable + kTable + "Outro.\n",
         {"The retry budget", "ambiguous"}},
        {"a copy of the paragraph right before or after it",
         kIntro + kPara + kPara + kTable + "Outro.\n",
         {"prose ambiguous", "| Build | Ben |"}},
        {"a copy of the paragraph apart from it",
         kIntro + kPara + kTable + "Outro.\n\n" + kPara,
         {"The retry budget", "| Build | Ben |"}},
    };
    for (Mode mode : kModes)
        for (const Case& c : cases) {
            Window w;
            w.open(before);
            // As the card takes it: the text before and after within the card, up to its edge.
            w.store->addComment(
                ProseAnchor{"retry budget", "Intro paragraph. The ", " is shared by all calls."},
                w.view.frames.inner().at(0).center(), 0);
            w.store->addComment(w.view.on(1, SourceTarget{SourceTarget::TableRow{1}}),
                                PointAnchorPolicy::containingCard);
            for (const Comment& placed : w.store->comments()) w.store->setText("why?", placed.id);
            w.store->setFocusedID(std::nullopt);
            ASSERT_EQ(named(*w.store, w.store->comments()[0], w.view.doc, before),
                      kPara.substr(0, kPara.size() - 2));
            ASSERT_EQ(named(*w.store, w.store->comments()[1], w.view.doc, before), "| Build | Ben |");
            TarloDocument after = w.change(c.after, mode);
            ASSERT_EQ(w.store->comments().size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                std::string now = named(*w.store, w.store->comments()[i], after, c.after);
                EXPECT_NE(now.find(c.expected[i]), std::string::npos)
                    << name(mode) << ", " << c.name << ": #" << i + 1 << " names " << now;
            }
        }
}

// plan.md and plan.tarlo.md keep a sidecar each: a quote commented in one is not the other's,
// neither listed, highlighted nor pinned there, even where the same words stand.
TEST(CommentTarget, AnotherDocumentsProseCommentsAreNotItsOwn) {
    const std::string doc =
        kIntro + "The retry budget is shared.\n\n" + fence("flowchart LR\nR[Retry] --> S[Store]");
    for (Mode mode : kModes) {
        Window w;
        w.open(doc, "plan.md");
        Comment other =
            w.store->addComment(ProseAnchor{"retry budget", "Intro paragraph. The ", " is shared."},
                                w.view.frames.inner().at(0).center(), 0);
        w.store->setText("on plan.md", other.id);
        w.store->setFocusedID(std::nullopt);
        ASSERT_TRUE(w.store->resolutions().at(other.id).resolved());
        CommentStore::waitForSaved();
        if (mode == Mode::closed) w.store = std::make_unique<CommentStore>();
        w.open(doc, "plan.tarlo.md");
        TarloDocument shown = w.view.doc;
        if (mode == Mode::shown) shown = w.change("# Edited\n\n" + doc, mode);
        EXPECT_TRUE(w.store->comments().empty()) << name(mode);
        EXPECT_FALSE(w.store->pinPositions(true).count(other.id)) << name(mode);
        EXPECT_FALSE(w.store->resolutions().count(other.id)) << name(mode) << ": nothing highlighted";
        // Back on its own document it is found again.
        w.open(doc, "plan.md");
        EXPECT_TRUE(w.store->resolutions().count(other.id) && w.store->resolutions().at(other.id).resolved())
            << name(mode);
    }
}

// A row edited beside a sibling with the same first cell is still told apart when only one of them
// shows all but one of its cells and no sibling came or went; otherwise the comment says so.
TEST(CommentTarget, AnEditedRowIsToldFromItsSiblings) {
    auto table = [](const std::string& rows) {
        return kIntro + "| Step | Owner | Days |\n|---|---|---|\n" + rows + "| Ship | Cy | 1 |\n\n";
    };
    const std::string before = table("| Build | Dee | 3 |\n| Build | Ben | 5 |\n");
    struct Case {
        const char* name;
        std::string after;
        const char* expected; // on the named line
    } cases[] = {
        {"one of its cells edited", table("| Build | Dee | 3 |\n| Build | Ben | 6 |\n"),
         "| Build | Ben | 6 |"},
        {"its sibling edited", table("| Build | Dee | 4 |\n| Build | Ben | 5 |\n"), "| Build | Ben | 5 |"},
        {"both now one cell from it", table("| Build | Dee | 5 |\n| Build | Ben | 6 |\n"), "removed"},
        {"edited as a sibling came", table("| Build | Dee | 3 |\n| Build | Ben | 6 |\n| Build | Eve | 1 |\n"),
         "removed"},
        {"two of its cells edited", table("| Build | Dee | 3 |\n| Build | Bea | 6 |\n"), "removed"},
    };
    for (Mode mode : kModes)
        for (const Case& c : cases) {
            Window w;
            w.open(before);
            w.store->addComment(w.view.on(1, SourceTarget{SourceTarget::TableRow{1}}),
                                PointAnchorPolicy::containingCard);
            w.store->setText("why?", w.store->comments()[0].id);
            w.store->setFocusedID(std::nullopt);
            ASSERT_EQ(named(*w.store, w.store->comments()[0], w.view.doc, before), "| Build | Ben | 5 |");
            TarloDocument after = w.change(c.after, mode);
            std::string now = named(*w.store, w.store->comments()[0], after, c.after);
            EXPECT_NE(now.find(c.expected), std::string::npos)
                << name(mode) << ", " << c.name << ": names " << now;
        }
}

// A block edited together with the blocks beside it is found beside them, where the comments on
// them found them: a comment on a paragraph follows it when the diagram after it changed too.
TEST(CommentTarget, ABlockEditedWithItsNeighboursIsFoundBesideThem) {
    const std::string before =
        "Intro paragraph.\n\n" + fence("flowchart LR\nA[Alpha] --> B[Beta]") + "Outro.\n";
    const std::string after = "Intro paragraph, edited.\n\n" +
                              fence("flowchart LR\nA[Alpha] --> B[Beta]\nB --> C[Gamma]") + "Outro.\n";
    for (Mode mode : kModes) {
        Window w;
        w.open(before);
        w.store->addComment(w.view.frames.inner().at(0).center(), PointAnchorPolicy::containingCard);
        w.store->addComment(w.view.on(1, SourceTarget{SourceTarget::Node{"B"}}),
                            PointAnchorPolicy::containingCard);
        for (const Comment& placed : w.store->comments()) w.store->setText("why?", placed.id);
        w.store->setFocusedID(std::nullopt);
        ASSERT_EQ(named(*w.store, w.store->comments()[0], w.view.doc, before), "Intro paragraph.");
        TarloDocument now = w.change(after, mode);
        ASSERT_EQ(w.store->comments().size(), 2u);
        EXPECT_EQ(named(*w.store, w.store->comments()[0], now, after), "Intro paragraph, edited.")
            << name(mode);
        EXPECT_EQ(named(*w.store, w.store->comments()[1], now, after), "A[Alpha] --> B[Beta]") << name(mode);
    }
}

// Comments from a sidecar written without what they were placed on take the element under their
// pin, and a quote its document and block, the first time their document is shown; the records are
// written at once, so a quit right after loses nothing when the file changes while the app is closed.
TEST(CommentTarget, CommentsFromOlderSidecarsRecordWhatTheyArePlacedOn) {
    const std::string before =
        kIntro + fence("flowchart TB\nA[Start] --> B{Auth ok?}\nB -->|yes| C[Store]\nB -->|no| R[Retry]");
    const std::string after =
        kIntro + fence("flowchart TB\nU[User] --> S[Sign in]\nS --> A[Start]\nA --> B{Auth ok?}\n"
                       "B -->|yes| C[Store]\nB -->|no| R[Retry]\nC --> D[Done]\nR --> L[Log]");
    for (Mode mode : kModes) {
        Window w;
        std::string older;
        {
            w.open(before);
            w.store->addComment(w.view.on(1, SourceTarget{SourceTarget::Node{"C"}}),
                                PointAnchorPolicy::containingCard);
            w.store->addComment(onEdge(w.view, 1, "no"), PointAnchorPolicy::containingCard);
            w.store->addComment(ProseAnchor{"Intro", "", " paragraph."}, w.view.frames.inner().at(0).center(),
                                0);
            w.store->setFocusedID(std::nullopt);
            std::vector<Comment> list = w.store->comments();
            for (Comment& c : list) c.placedOn.reset();
            older = encodeComments(list);
            CommentStore::waitForSaved();
            writeFileAtomically(CommentStore::sidecarPath(w.path), older);
        }
        w.store = std::make_unique<CommentStore>();
        w.open(before);
        // The app quits right after showing it.
        CommentStore::waitForSaved();
        std::vector<Comment> written = readCommentSidecar(CommentStore::sidecarPath(w.path)).comments;
        ASSERT_EQ(written.size(), 3u) << name(mode);
        for (const Comment& c : written) {
            ASSERT_TRUE(c.placedOn) << name(mode) << ": #" << c.number << " recorded at once";
            EXPECT_EQ(c.placedOn->document, "p.tarlo.md");
            EXPECT_TRUE(c.placedOn->block) << "#" << c.number;
            EXPECT_EQ(c.placedOn->element.has_value(), !c.anchor) << "#" << c.number;
        }
        TarloDocument now = w.change(after, mode);
        ASSERT_EQ(w.store->comments().size(), 3u);
        EXPECT_EQ(named(*w.store, w.store->comments()[0], now, after), "B -->|yes| C[Store]") << name(mode);
        EXPECT_EQ(named(*w.store, w.store->comments()[1], now, after), "B -->|no| R[Retry]") << name(mode);
        EXPECT_EQ(named(*w.store, w.store->comments()[2], now, after), "Intro paragraph.") << name(mode);
        // Shown again as it is, nothing more is written.
        std::string settled = w.sidecar();
        w.store = std::make_unique<CommentStore>();
        w.open(after);
        EXPECT_EQ(w.sidecar(), settled) << name(mode);
    }
}

// plan.md and plan.tarlo.md keep a sidecar each: plan.md's comments are not plan.tarlo.md's.
TEST(CommentTarget, AnotherDocumentsCommentsAreNotDrawn) {
    const std::string doc = kIntro + fence("flowchart LR\nR[Retry] --> S[Store]");
    for (Mode mode : kModes) {
        Window w;
        w.open(doc, "plan.md");
        Comment other = w.store->addComment(w.view.on(1, SourceTarget{SourceTarget::Node{"S"}}),
                                            PointAnchorPolicy::containingCard);
        w.store->setText("on plan.md", other.id);
        w.store->setFocusedID(std::nullopt);
        CommentStore::waitForSaved();
        if (mode == Mode::closed) w.store = std::make_unique<CommentStore>();
        w.open(doc, "plan.tarlo.md");
        if (mode == Mode::shown) w.change("# Edited\n\n" + doc, mode);
        EXPECT_TRUE(w.store->comments().empty()) << name(mode);
        EXPECT_FALSE(w.store->pinPositions(true).count(other.id)) << name(mode);
    }
}

// A new comment with no text yet is written only once it has text or its editor is closed with
// Done: the app ending while it is open leaves no empty comment in the file.
TEST(CommentTarget, ANewCommentWithoutTextIsNotWritten) {
    const std::string doc = kIntro + fence("flowchart LR\nR[Retry] --> S[Store]");
    for (Mode mode : kModes) {
        Window w;
        w.open(doc);
        Comment kept = w.store->addComment(w.view.on(1, SourceTarget{SourceTarget::Node{"R"}}),
                                           PointAnchorPolicy::containingCard);
        w.store->setText("kept", kept.id);
        w.store->setFocusedID(std::nullopt);
        Comment blank = w.store->addComment(w.view.on(1, SourceTarget{SourceTarget::Node{"S"}}),
                                            PointAnchorPolicy::containingCard);
        w.store->setText(" \n", blank.id);
        // Closed: the app killed with the editor open. Elsewhere: the window moved on. Shown: a
        // diagram added above moves the other comment, which saves.
        w.change(fence("flowchart LR\nP[Pre] --> Q[Post]") + doc, mode);
        CommentStore::waitForSaved();
        std::vector<Comment> written = readCommentSidecar(CommentStore::sidecarPath(w.path)).comments;
        ASSERT_EQ(written.size(), 1u) << name(mode);
        EXPECT_EQ(written[0].text, "kept");
        EXPECT_EQ(written[0].block->blockOffset, 2) << name(mode);
        if (mode != Mode::shown) continue;
        w.store->setFocusedID(std::nullopt); // Done keeps it, empty
        CommentStore::waitForSaved();
        EXPECT_EQ(readCommentSidecar(CommentStore::sidecarPath(w.path)).comments.size(), 2u);
    }
}

// Records of edges and rows from older files, with orders at the integer limits, still find the
// one edge between the same ends and the one row with that first cell.
TEST(CommentTarget, RecordedOrdersAtTheIntegerLimits) {
    View view;
    TarloDocument doc = Tarlo::parse(kIntro + fence(kSiblingFlow + kNo) + kTableHead + kBuild);
    view.show(doc);
    for (int64_t order : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        CommentElement edge{SourceTarget{SourceTarget::Edge{"B", "C", order}}, {}, {}, "[B->C]"};
        ElementMatch found = findElement(edge, view.layout(1), *doc.blocks[1].diagram());
        ASSERT_TRUE(found.target) << order;
        EXPECT_EQ(std::get<SourceTarget::Edge>(found.target->value).to, "C");
        CommentElement row{SourceTarget{SourceTarget::TableRow{order}}, "Build", {}, "[row \"Build\"]"};
        found = findElement(row, view.layout(2), *doc.blocks[2].diagram());
        ASSERT_TRUE(found.target) << order;
        EXPECT_EQ(std::get<SourceTarget::TableRow>(found.target->value).index, 1);
    }
}

// The pin editor's warning wraps within the editor instead of being cut off.
TEST(CommentTarget, TheEditorsWarningWraps) {
    Comment detached{"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162",
                     1,
                     {},
                     "x",
                     std::nullopt,
                     CommentBlockAnchor{kDetachedBlockOffset, {0.5, 0.5}}};
    detached.placedOn = CommentPlacement{"p.tarlo.md"};
    detached.placedOn->ambiguous = true;
    CommentStore store;
    store.setComments({detached});
    CommentEditor editor(&store, detached, false);
    editor.show();
    editor.adjustSize(); // as the layer sizes its popover
    auto* warning = editor.findChild<QLabel*>("detachedWarning");
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->text().endsWith("identical copy"));
    ASSERT_GT(warning->fontMetrics().horizontalAdvance(warning->text()), editor.field()->width())
        << "longer than a line";
    EXPECT_TRUE(warning->wordWrap());
    EXPECT_LE(warning->width(), editor.field()->width());
    EXPECT_GE(warning->height(), warning->heightForWidth(warning->width())) << "every line shows";
}
