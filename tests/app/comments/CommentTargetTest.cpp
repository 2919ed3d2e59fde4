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
#include <limits>
#include <memory>

using namespace tarlo;

namespace {

using test::fence;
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

} // namespace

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

// A comment from a sidecar written without what it was placed on takes the element under its pin
// the first time its document is shown; opening writes nothing, the next write keeps it.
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
            w.store->setFocusedID(std::nullopt);
            std::vector<Comment> list = w.store->comments();
            for (Comment& c : list) c.placedOn.reset();
            older = encodeComments(list);
            CommentStore::waitForSaved();
            writeFileAtomically(CommentStore::sidecarPath(w.path), older);
        }
        w.store = std::make_unique<CommentStore>();
        w.open(before);
        EXPECT_EQ(w.sidecar(), older) << name(mode) << ": opening writes nothing";
        w.store->setText("a write that happens anyway", w.store->comments()[0].id);
        EXPECT_NE(w.sidecar().find("placedOn"), std::string::npos) << name(mode);
        TarloDocument now = w.change(after, mode);
        ASSERT_EQ(w.store->comments().size(), 2u);
        EXPECT_EQ(named(*w.store, w.store->comments()[0], now, after), "B -->|yes| C[Store]") << name(mode);
        EXPECT_EQ(named(*w.store, w.store->comments()[1], now, after), "B -->|no| R[Retry]") << name(mode);
    }
}

// plan.md and plan.tarlo.md share a sidecar: plan.md's comments get no pin on plan.tarlo.md.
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
        ASSERT_EQ(w.store->comments().size(), 1u);
        EXPECT_FALSE(w.store->placedHere(w.store->comments()[0]));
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
