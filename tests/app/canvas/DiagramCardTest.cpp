// The diagram card: which edit gestures it offers, how a node drop is solved and held, its file
// name, its image copy and save, its hover toolbar and menu.
#include "app/canvas/DiagramCard.h"
#include "../../support/ScaledDiagrams.h"
#include "../../support/TempFiles.h"
#include "../../support/ThreadTime.h"
#include "CanvasTestSupport.h"
#include "app/canvas/DiagramHoverToolbar.h"
#include "app/canvas/DiagramImageActions.h"
#include "app/devtools/PerfLog.h"
#include "app/diagram/DiagramText.h"
#include "engine/Tarlo.h"
#include "engine/edit/TarloEdit.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/model/DiagramLimits.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

namespace tarlo {
namespace {

using testing::readBytes;
using testing::TempFolder;
using testing::waitUntil;
using testing::writeBytes;

Diagram parseDiagram(const std::string& fence) {
    TarloDocument doc = Tarlo::parse(fence);
    return doc.diagrams().at(0);
}

const char* kFlow = "```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n```\n";
const char* kTable = "| Name | Role |\n| --- | --- |\n| Ada | Lead |\n";

// Records what the card sends.
struct Recorder {
    CanvasEditChannel channel;
    std::vector<CanvasEdit> sent;
    Recorder() {
        channel.send = [this](const CanvasEdit& e) { sent.push_back(e); };
    }
};

// Prompts that answer from the test instead of showing dialogs.
struct Prompts {
    QStringList failures;
    QStringList proposed;
    std::optional<QString> answer;
    ExportPrompts saved = ExportPrompts::shared();
    Prompts() {
        ExportPrompts::shared() = {[this](const QString& name) {
                                       proposed << name;
                                       return answer;
                                   },
                                   [this](const QString& text) { failures << text; }};
    }
    ~Prompts() { ExportPrompts::shared() = saved; }
};

TEST(DiagramCard, GestureGates) {
    const std::vector<std::string> textEdits = {
        "onMindMapLabelEdited",         "onTableCellEdited",       "onNodeLabelEdited",
        "onArchitectureLabelEdited",    "onEdgeLabelTextEdited",   "onSequenceMessageTextEdited",
        "onSequenceParticipantRenamed", "onTimelinePeriodRenamed", "onJourneyStepRenamed"};
    struct Case {
        const char* name;
        const char* fence;
        CanvasEditCapabilities capabilities;
        bool commentMode;
        size_t offered;
        bool rowGestures; // appending and inserting table rows
    } cases[] = {
        {"default capabilities", kFlow, CanvasEditCapabilities::textOnly(), false, textEdits.size(), false},
        {"comment mode, everything allowed", kTable, CanvasEditCapabilities::all(), true, 0, false},
        {"everything, no table", kFlow, CanvasEditCapabilities::all(), false, 29, false},
        {"everything, a table with columns", kTable, CanvasEditCapabilities::all(), false, 31, true},
    };
    for (const Case& c : cases) {
        DiagramCard card(0);
        card.setDiagram(parseDiagram(c.fence));
        Recorder r;
        card.setEditing(&r.channel, c.capabilities, c.commentMode);
        DiagramGestures g = card.gestures();
        std::vector<std::string> offered = g.offered();
        EXPECT_EQ(offered.size(), c.offered) << c.name;
        EXPECT_EQ(bool(g.onTableRowAppended), c.rowGestures) << c.name;
        EXPECT_EQ(bool(g.onTableRowInserted), c.rowGestures) << c.name;
        if (c.capabilities == CanvasEditCapabilities::textOnly()) {
            EXPECT_EQ(offered, textEdits) << c.name;
        }
    }
}

TEST(DiagramCard, GesturesSendTheirEditWithTheBodyLine) {
    DiagramCard card(0);
    Diagram d = parseDiagram(std::string("# T\n\n") + kTable);
    card.setDiagram(d);
    Recorder r;
    card.setEditing(&r.channel, CanvasEditCapabilities::all(), false);
    DiagramGestures g = card.gestures();
    g.onNodeLabelEdited("a", "Apex", NodeShape::rectangle);
    g.onTableRowAppended(1, "x");
    ASSERT_EQ(r.sent.size(), 2u);
    const auto* label = std::get_if<canvas_edit::NodeLabelEdited>(&r.sent[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->bodyStartLine, d.bodyStartLine);
    EXPECT_EQ(label->newLabel, "Apex");
    const auto* row = std::get_if<canvas_edit::TableRowAppended>(&r.sent[1]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->columnCount, 2);
}

// The drop is solved on a worker; meanwhile the element stays at its drop point, and a second
// drop of the same element wins over the first.
TEST(DiagramCard, NodeDropsSolveOffTheMainThreadAndTheLatestWins) {
    DiagramCard card(0);
    Diagram d = parseDiagram(kFlow);
    card.setDiagram(d);
    Recorder r;
    card.setEditing(&r.channel, CanvasEditCapabilities::all(), false);
    DiagramGestures g = card.gestures();
    g.onNodeDragEnded("nowhere", Point{12, 34});
    EXPECT_EQ(card.dragOverrides().count("nowhere"), 1u) << "held at the drop point while solving";
    g.onNodeDragEnded("nowhere", Point{56, 78});
    ASSERT_TRUE(waitUntil([&] { return card.solvesInFlight() == 0; }));
    QCoreApplication::processEvents(); // the earlier solve's answer arrives and is dropped
    ASSERT_EQ(r.sent.size(), 1u);
    const auto* pinned = std::get_if<canvas_edit::NodePinned>(&r.sent[0]);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->id, "nowhere");
    EXPECT_EQ(pinned->center, (Point{56, 78})) << "an unknown id stores the drop point itself";
    EXPECT_EQ(pinned->bodyStartLine, d.bodyStartLine);
    // The recorder changed nothing: the override goes at once instead of pinning the drawing.
    EXPECT_TRUE(card.dragOverrides().empty());
}

TEST(DiagramCard, ADroppedNodeIsHeldUntilTheEditedDiagramArrives) {
    DiagramCard card(0);
    Diagram d = parseDiagram(kFlow);
    card.setDiagram(d);
    std::vector<size_t> heldWhileSending;
    CanvasEditChannel channel;
    Diagram edited = parseDiagram("```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n  b --> c\n```\n");
    channel.send = [&](const CanvasEdit&) {
        heldWhileSending.push_back(card.dragOverrides().size());
        card.setDiagram(edited); // the buffer publishes the re-parsed document as it applies the edit
    };
    card.setEditing(&channel, CanvasEditCapabilities::all(), false);
    card.gestures().onNodeDragEnded("a", Point{200, 100});
    ASSERT_TRUE(waitUntil([&] { return !heldWhileSending.empty(); }));
    EXPECT_EQ(heldWhileSending[0], 1u);
    EXPECT_TRUE(card.dragOverrides().empty());
    ASSERT_TRUE(card.laidOut());
    EXPECT_EQ(card.laidOut()->nodes.size(), 3u);
}

// The drawing a drop's own edit brings is laid out by the worker that solved the drop, so its
// arrival only swaps drawings; any other arrival is laid out where it arrives. Either way the
// card draws what a fresh layout of the arrived diagram gives.
TEST(DiagramCard, ADropsOwnEditArrivesLaidOutOffTheMainThread) {
    struct Case {
        const char* name;
        std::string extraLines; // written into the body besides the drop's position
        int mainThreadLayouts;
    } cases[] = {
        {"the position the drop stores", "", 0},
        {"an edit that also adds a node", "  b --> c\n", 1},
    };
    for (const Case& c : cases) {
        DiagramCard card(0);
        card.setDiagram(parseDiagram(kFlow));
        std::atomic<bool> sending{false};
        std::atomic<int> mainLayouts{0};
        QThread* mainThread = QThread::currentThread();
        PerfLog::ScopedSink perfSink([&](const char* name, uint64_t, bool begin) {
            if (begin && sending && std::string(name) == "layout" && QThread::currentThread() == mainThread)
                ++mainLayouts;
        });
        std::optional<Diagram> arrived;
        CanvasEditChannel channel;
        channel.send = [&](const CanvasEdit& edit) {
            const auto* pin = std::get_if<canvas_edit::NodePinned>(&edit);
            ASSERT_TRUE(pin);
            std::string text =
                std::string("```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n") + c.extraLines + "```\n";
            text =
                TarloEdit::setNodePosition(text, pin->bodyStartLine, pin->id, pin->center.x, pin->center.y);
            arrived = Tarlo::parse(text).diagrams().at(0);
            sending = true;
            card.setDiagram(*arrived);
            sending = false;
        };
        card.setEditing(&channel, CanvasEditCapabilities::all(), false);
        card.gestures().onNodeDragEnded("a", Point{123.456, 78.9});
        ASSERT_TRUE(waitUntil([&] { return arrived.has_value(); })) << c.name;
        PerfLog::setSink(nullptr);
        EXPECT_EQ(mainLayouts, c.mainThreadLayouts) << c.name;
        EXPECT_TRUE(card.dragOverrides().empty()) << c.name;
        ASSERT_TRUE(card.laidOut()) << c.name;
        EXPECT_TRUE(*card.laidOut() == DiagramLayout::layout(*arrived, LayoutConfig{}, CachingTextMeasurer()))
            << c.name;
    }
}

TEST(DiagramCard, DisplayTitleAndDragHandle) {
    struct Case {
        const char* name;
        const char* fence;
        std::optional<std::string> documentTitle;
        const char* title;
    } cases[] = {
        {"own title", "```mermaid\n---\ntitle: Auth: login/logout\n---\nflowchart LR\n  a --> b\n```\n",
         "Doc", "Auth: login/logout"},
        {"document title", kFlow, "Plan", "Plan"},
        {"kind title", kFlow, std::nullopt, "Flowchart"},
        {"empty document title", kTable, "", "Table"},
    };
    for (const Case& c : cases) {
        DiagramCard card(0);
        card.setDiagram(parseDiagram(c.fence));
        card.setPlacement({c.documentTitle, 0, false, nullptr, {}});
        EXPECT_EQ(card.displayTitle(), c.title) << c.name;
    }
    DiagramCard table(0);
    table.setDiagram(parseDiagram(kTable));
    EXPECT_EQ(table.dragHandle(), (CardDragHandle{CardDragHandle::Kind::chrome, 20}));
}

TEST(DiagramCard, SaveProposesTheSlugAndWritesTheChosenFormatOrSaysWhyNot) {
    TempFolder tmp;
    Prompts prompts;
    DiagramCard card(0);
    card.setDiagram(
        parseDiagram("```mermaid\n---\ntitle: Auth: login/logout\n---\nflowchart LR\n  a --> b\n```\n"));
    std::string target = tmp.path("x.png");
    writeBytes(target, "old");
    prompts.answer = QString::fromStdString(target);
    card.saveImage();
    EXPECT_EQ(prompts.proposed, QStringList{"auth-login-logout.png"});
    EXPECT_TRUE(prompts.failures.isEmpty());
    EXPECT_EQ(readBytes(target).substr(0, 4), "\x89PNG");

    // The document's folder and the name its host gives the diagram.
    CardEnvironment env;
    env.sourceDir = tmp.dir.path().toStdString();
    card.setEnvironment(env);
    card.setPlacement({std::nullopt, 0, false, nullptr, "flow-2"});
    struct Case {
        const char* file;
        std::string start;
    } cases[] = {{"x.svg", "<?xml"}, {"x.pdf", "%PDF-"}, {"x.PNG", "\x89PNG"}};
    for (const Case& c : cases) {
        prompts.answer = QString::fromStdString(tmp.path(c.file));
        card.saveImage();
        EXPECT_EQ(prompts.proposed.back(), QString::fromStdString(tmp.path("flow-2.png"))) << c.file;
        EXPECT_EQ(readBytes(tmp.path(c.file)).substr(0, c.start.size()), c.start) << c.file;
    }
    EXPECT_TRUE(prompts.failures.isEmpty());

    prompts.answer = QString::fromStdString(tmp.path("missing/x.svg"));
    card.saveImage();
    ASSERT_EQ(prompts.failures.size(), 1);
    EXPECT_TRUE(prompts.failures[0].startsWith("Couldn't save the SVG to x.svg: "))
        << prompts.failures[0].toStdString();
    prompts.answer.reset();
    card.saveImage(); // cancelled: silent
    EXPECT_EQ(prompts.failures.size(), 1);
}

TEST(DiagramCard, MenuAndToolbarCopyTheImage) {
    Prompts prompts;
    QGraphicsScene scene;
    auto* card = new DiagramCard(0);
    scene.addItem(card);
    card->setDiagram(parseDiagram(kFlow));
    int presented = -1;
    card->setPlacement({std::nullopt, 3, true, [&](int index) { presented = index; }, {}});
    std::unique_ptr<QMenu> menu(card->contextMenu(nullptr));
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Copy Image", "Save Image\u2026"}));
    QApplication::clipboard()->clear();
    menu->actions()[0]->trigger();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->data("image/svg+xml").startsWith("<?xml"));

    const auto& buttons = card->hoverToolbar()->buttons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->toolTip(), "Copy Image");
    EXPECT_EQ(buttons[2]->toolTip(), "Present full screen");
    buttons[2]->trigger();
    EXPECT_EQ(presented, 3);
    // In comment mode the row still fades in, but clicks pass through it.
    card->setEditing(nullptr, CanvasEditCapabilities::all(), true);
    card->hoverToolbar()->setShown(true);
    EXPECT_EQ(buttons[0]->acceptedMouseButtons(), Qt::NoButton);
    card->setEditing(nullptr, CanvasEditCapabilities::all(), false);
    EXPECT_EQ(buttons[0]->acceptedMouseButtons(), Qt::LeftButton);
}

// A part of a large card is drawn from the elements that meet it; the part looks exactly as the
// same pixels of the whole card do, across groups, labelled and crossing edges, and notes.
TEST(DiagramCard, APartDrawsAsTheSamePixelsOfTheWhole) {
    std::string fence = "```mermaid\nflowchart LR\n";
    for (int g = 0; g < 6; ++g) {
        fence += "  subgraph g" + std::to_string(g) + "[Group " + std::to_string(g) + "]\n";
        for (int i = 0; i < 8; ++i)
            fence += "    n" + std::to_string(g * 8 + i) + "[Node " + std::to_string(i) + "]\n";
        fence += "  end\n";
    }
    for (int n = 0; n + 1 < 48; ++n)
        fence += "  n" + std::to_string(n) + (n % 5 ? " --> n" : " -->|label " + std::to_string(n) + "| n") +
                 std::to_string((n * 7 + 3) % 48) + "\n";
    fence += "```\n";
    DiagramCard card(0);
    CardEnvironment env;
    env.staticRender = true;
    card.setEnvironment(env);
    card.setDiagram(parseDiagram(fence));
    ASSERT_TRUE(card.laidOut());
    const QSize whole = card.size().toSize() + QSize(1, 1);
    ASSERT_GT(whole.width(), 600);
    auto draw = [&](QSize size, QPoint at) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(-at);
        card.paint(&p, nullptr, nullptr);
        return image;
    };
    const QImage all = draw(whole, QPoint());
    for (QPoint at : {QPoint(0, 0), QPoint(whole.width() / 2 - 100, whole.height() / 3),
                      QPoint(whole.width() - 240, whole.height() - 160)}) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        // Qt sets a few edge pixels a shade apart on a smaller device; a missing element differs
        // by far more.
        QImage part = draw(QSize(240, 160), at), crop = all.copy(QRect(at, QSize(240, 160)));
        int differ = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                QColor a = part.pixelColor(x, y), b = crop.pixelColor(x, y);
                differ += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())}) > 40;
            }
        EXPECT_EQ(differ, 0);
    }
}

// A card keeps its layout resolved for every tile it draws; a new look or a new layout is drawn
// as a fresh card draws it.
TEST(DiagramCard, AKeptResolutionFollowsTheLookAndTheLayout) {
    const char* other = "```mermaid\nflowchart LR\n  a[Gamma] -->|says| b[Delta]\n  b --> c[Epsilon]\n```\n";
    auto drawn = [](DiagramCard& card) {
        QImage image(card.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        card.paint(&p, nullptr, nullptr);
        return image;
    };
    auto fresh = [&](ColorScheme scheme, const char* fence) {
        DiagramCard card(0);
        CardEnvironment env;
        env.staticRender = true;
        env.scheme = scheme;
        card.setEnvironment(env);
        card.setDiagram(parseDiagram(fence));
        return drawn(card);
    };
    DiagramCard card(0);
    CardEnvironment env;
    env.staticRender = true;
    card.setEnvironment(env);
    card.setDiagram(parseDiagram(kFlow));
    EXPECT_EQ(drawn(card), fresh(ColorScheme::light, kFlow));
    env.scheme = ColorScheme::dark;
    card.setEnvironment(env);
    EXPECT_EQ(drawn(card), fresh(ColorScheme::dark, kFlow));
    card.setDiagram(parseDiagram(other));
    EXPECT_EQ(drawn(card), fresh(ColorScheme::dark, other));
    EXPECT_NE(fresh(ColorScheme::dark, other), fresh(ColorScheme::light, other));
}

// The hover toolbar sits on the card's top edge, clear of everything the card draws: a table's
// last header cell with its sort and filter marks, a gantt chart's axis dates, a title. The
// pointer can go up onto the part above the card without the row fading away.
TEST(DiagramCard, TheHoverToolbarCoversNothingTheCardDraws) {
    const char* fences[] = {
        "| Name | Role | Due |\n| --- | --- | --- |\n| Ada | Lead | 2024-01-05 |\n",
        "```mermaid\ngantt\n  dateFormat YYYY-MM-DD\n  section A\n  Task one :a1, 2024-01-01, 10d\n"
        "  Task two :after a1, 12d\n```\n",
        "```mermaid\n---\ntitle: A title long enough to reach the right side of its card\n---\nflowchart LR\n"
        "  a --> b\n```\n",
    };
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
        for (const char* fence : fences) {
            SCOPED_TRACE(fence);
            QGraphicsScene scene;
            QGraphicsView view(&scene);
            auto* card = new DiagramCard(0);
            scene.addItem(card);
            CardEnvironment env;
            env.scheme = scheme;
            card->setEnvironment(env);
            card->setDiagram(parseDiagram(fence));
            card->setPlacement({std::nullopt, 0, true, [](int) {}, {}});
            card->setPos(0, 60);
            scene.setSceneRect(-40, 0, card->size().width() + 80, card->size().height() + 120);
            view.resize(int(card->size().width()) + 120, int(card->size().height()) + 180);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            auto at = [&](QPointF cardPoint) { return view.mapFromScene(card->mapToScene(cardPoint)); };
            test::mouse(view.viewport(), QEvent::MouseMove, at(card->innerRect().center()), Qt::NoButton);
            ASSERT_TRUE(card->toolbarShown());
            QTRY_COMPARE_WITH_TIMEOUT(card->hoverToolbar()->opacity(), 1.0, 3000);
            QRectF bar = card->hoverToolbar()->mapRectToParent(card->hoverToolbar()->boundingRect());
            // The drawing and the header start at the padding: the row ends above both.
            EXPECT_LE(bar.bottom(), DiagramCard::padding - 2) << "the row ends above the card's content";
            EXPECT_FALSE(bar.intersects(card->innerRect()));
            EXPECT_GE(bar.right(), card->size().width() - DiagramHoverToolbar::margin - 0.5);
            // Up onto the part above the card and across a gap between buttons: it stays.
            const auto& buttons = card->hoverToolbar()->buttons();
            QPointF gap = card->hoverToolbar()->mapToParent(
                QPointF(buttons[1]->pos().x() - DiagramHoverToolbar::spacing / 2, 2));
            ASSERT_LT(gap.y(), 0) << "above the card's top edge";
            test::mouse(view.viewport(), QEvent::MouseMove, at(gap), Qt::NoButton);
            EXPECT_TRUE(card->toolbarShown());
            test::mouse(view.viewport(), QEvent::MouseMove,
                        at(buttons[0]->mapToParent(buttons[0]->boundingRect().center()) +
                           card->hoverToolbar()->pos()),
                        Qt::NoButton);
            EXPECT_TRUE(card->toolbarShown());
            test::mouse(view.viewport(), QEvent::MouseMove, at(QPointF(-30, card->size().height() + 30)),
                        Qt::NoButton);
            EXPECT_FALSE(card->toolbarShown());
        }
}

// A page holds thousands of cards and few are ever hovered: a table card starts with its
// interactive layer alone, and its first hover makes the toolbar, stacked under the layer's
// header cells as one made with the card is. A diagram with unread lines shows its badge at once.
TEST(DiagramCard, HoverPartsAreMadeWhenFirstNeededAndStackAsAlways) {
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    auto* card = new DiagramCard(0);
    scene.addItem(card);
    card->setDiagram(parseDiagram(kTable));
    card->setPlacement({std::nullopt, 0, true, [](int) {}, {}});
    ASSERT_NE(card->tableView(), nullptr);
    EXPECT_EQ(card->childItems(), QList<QGraphicsItem*>{card->tableView()});
    EXPECT_FALSE(card->toolbarShown());

    card->setPos(0, 60);
    scene.setSceneRect(-40, 0, card->size().width() + 80, card->size().height() + 120);
    view.resize(int(card->size().width()) + 120, int(card->size().height()) + 180);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    test::mouse(view.viewport(), QEvent::MouseMove,
                view.mapFromScene(card->mapToScene(QPointF(card->size().width() / 2, 6))), Qt::NoButton);
    ASSERT_TRUE(card->toolbarShown());
    DiagramHoverToolbar* toolbar = card->hoverToolbar();
    EXPECT_EQ(toolbar->buttons().size(), 3u);
    EXPECT_EQ(toolbar->zValue(), card->tableView()->zValue());
    QList<QGraphicsItem*> stacked = card->childItems();
    EXPECT_LT(stacked.indexOf(toolbar), stacked.indexOf(card->tableView())) << "header cells stay on top";

    auto* flow = new DiagramCard(0);
    scene.addItem(flow);
    flow->setDiagram(parseDiagram("```mermaid\nflowchart LR\n  a --> b\n  c -->\n```\n"));
    auto count = [&](auto* kind) {
        int n = 0;
        for (QGraphicsItem* child : flow->childItems()) n += dynamic_cast<decltype(kind)>(child) != nullptr;
        return n;
    };
    EXPECT_EQ(count(static_cast<UnreadLinesBadge*>(nullptr)), 1);
    EXPECT_EQ(count(static_cast<DiagramHoverToolbar*>(nullptr)), 0);
    EXPECT_TRUE(flow->unreadBadge()->isVisible());
}

// A flowchart of about n statements, too large to lay out where the card stands.
Diagram largeFlowchart(int n) {
    for (const testing::ScaledKind& kind : testing::scaledKinds())
        if (kind.name == std::string("flowchart")) return parseDiagram(kind.document(n));
    return {};
}

// The main thread hands a large layout to a worker: the card shows its placeholder at an estimated
// size, the event loop goes on turning, and the layout lands later and sizes the card anew.
TEST(DiagramCard, ALargeDiagramLaysOutOnAWorkerWhileTheMainThreadTurns) {
    const auto diagram = std::make_shared<const Diagram>(largeFlowchart(2000));
    ASSERT_FALSE(laysOutQuickly(*diagram));
    {
        // What any first card pays once (fonts, caches) is no part of handing a layout over.
        DiagramCard first(0);
        first.setDiagram(largeFlowchart(20));
    }
    DiagramCard card(0);
    int resized = 0;
    QObject::connect(&card, &CanvasCard::resized, [&] { ++resized; });
    const double before = testing::threadSeconds();
    card.setDiagram(diagram);
    const double handing = testing::threadSeconds() - before;
    EXPECT_TRUE(card.layingOut());
    EXPECT_FALSE(card.laidOut());
    EXPECT_FALSE(card.size().isEmpty()) << "its placeholder has a size";
    const QSizeF estimated = card.size();

    int turnsWhileLaying = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { turnsWhileLaying += card.layingOut(); });
    ticker.start(0);
    ASSERT_TRUE(waitUntil([&] { return !card.layingOut(); }));
    ticker.stop();
    EXPECT_GT(turnsWhileLaying, 0) << "the event loop turned while the layout ran";
    ASSERT_TRUE(card.laidOut());
    EXPECT_EQ(card.laidOut()->nodes.size(), diagram->nodes.size());
    EXPECT_FALSE(card.notice());
    EXPECT_NE(card.size(), estimated);
    EXPECT_GT(resized, 0) << "the column hears that the card took its size";

    // What the same layout costs where it runs, against what handing it over cost the main thread:
    // were the layout done there, handing would cost more than the layout itself.
    const double started = testing::threadSeconds();
    DiagramLayout::layout(*diagram, LayoutConfig{}, CachingTextMeasurer());
    EXPECT_LT(handing, (testing::threadSeconds() - started) / 2);
}

// A large diagram's lines are read again for the badge on a worker, as its layout is made: setting
// it reads nothing more on the main thread, and only the newest body's lines land.
TEST(DiagramCard, ALargeDiagramsUnreadLinesAreReadOnAWorker) {
    auto withUnread = [](int lines) {
        std::string text;
        for (const testing::ScaledKind& kind : testing::scaledKinds())
            if (kind.name == std::string("flowchart")) text = kind.document(2000);
        const size_t fence = text.rfind("```");
        for (int i = 0; i < lines; ++i) text.insert(fence, "  click\n");
        return parseDiagram(text);
    };
    DiagramCard card(0);
    card.setDiagram(withUnread(1));
    card.setDiagram(withUnread(2));
    ASSERT_FALSE(laysOutQuickly(card.diagram()));
    EXPECT_TRUE(card.unreadBadge()->lines().empty()) << "not read on the main thread";
    ASSERT_TRUE(waitUntil([&] { return !card.unreadBadge()->lines().empty() && !card.layingOut(); }));
    EXPECT_EQ(card.unreadBadge()->lines().size(), 2u);
    EXPECT_TRUE(card.unreadBadge()->isVisible());
}

// Only the layout of the newest diagram lands; an image drawn off screen lays out at once.
TEST(DiagramCard, TheNewestLayoutLandsAndAnImageNeverWaits) {
    DiagramCard card(0);
    card.setDiagram(largeFlowchart(300));
    card.setDiagram(largeFlowchart(400));
    EXPECT_TRUE(card.layingOut());
    ASSERT_TRUE(waitUntil([&] { return !card.layingOut(); }));
    ASSERT_TRUE(card.laidOut());
    EXPECT_EQ(card.laidOut()->nodes.size(), largeFlowchart(400).nodes.size());

    DiagramCard image(0);
    image.setDiagram(largeFlowchart(300)); // before it knows it is drawn off screen
    CardEnvironment env;
    env.staticRender = true;
    image.setEnvironment(env);
    EXPECT_FALSE(image.layingOut());
    ASSERT_TRUE(image.laidOut());
    EXPECT_EQ(image.laidOut()->nodes.size(), largeFlowchart(300).nodes.size());
}

} // namespace
} // namespace tarlo
