// The tool run as a careless user or a hostile document would: each case runs the real binary
// in a child under a time and memory limit and checks its status, its messages and that no
// device, FIFO, link or input was replaced.
#include "ToolRunner.h"

#include "app/diagram/DiagramExport.h"
#include "engine/io/FileIO.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarlo;
using tarlo::testing::runTool;
using tarlo::testing::ToolLimits;
using tarlo::testing::ToolRun;
namespace fs = std::filesystem;

namespace {

const std::string kSmallDoc = "# Plan\n\n```mermaid\nflowchart LR\nA --> B\n```\n";

std::string fence(const std::string& body) {
    return "```mermaid\n" + body + "```\n\n";
}

class HostileInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarlo-hostile-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    ToolRun run(const std::vector<std::string>& args, const ToolLimits& limits = {}) {
        ToolRun r = runTool(args, dir, limits);
        EXPECT_EQ(r.signal, 0) << (r.hung ? "hung, " : "") << "killed after " << r.seconds
                               << " s of processor time; stderr: " << r.err;
        return r;
    }
    fs::path dir;
};

TEST_F(HostileInputTest, NamedOutputsAreWrittenThroughNotReplaced) {
    std::string doc = write("plan.tarlo.md", kSmallDoc);

    // A FIFO with a reader: written through, still a FIFO afterwards.
    fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ToolRun toFifo = run({"export-json", doc, "-o", fifo.string()});
    EXPECT_EQ(toFifo.status, 0) << toFifo.err;
    char head[16] = {};
    EXPECT_GT(::read(reader, head, sizeof head), 0);
    EXPECT_EQ(head[0], '{');
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    // A FIFO nobody reads fails at once instead of hanging or being replaced.
    ToolRun noReader = run({"export-json", doc, "-o", fifo.string()}, {.seconds = 30});
    EXPECT_EQ(noReader.status, 1);
    EXPECT_NE(noReader.err.find("tarlo: cannot write " + fifo.string() + ": "), std::string::npos)
        << noReader.err;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    // A link the user names is followed: the link stays, its target gets the JSON.
    std::string target = write("real.json", "old");
    fs::create_symlink(target, dir / "link.json");
    EXPECT_EQ(run({"export-json", doc, "-o", (dir / "link.json").string()}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(readFile(target).front(), '{');

    // The output is the input, directly or through a link: refused, the document kept.
    fs::create_symlink(doc, dir / "alias.md");
    for (const std::string& output : {doc, (dir / "alias.md").string()}) {
        ToolRun same = run({"export-json", doc, "-o", output});
        EXPECT_EQ(same.status, 1);
        EXPECT_NE(same.err.find("is the input document"), std::string::npos) << same.err;
        EXPECT_EQ(readFile(doc), kSmallDoc);
    }
}

TEST_F(HostileInputTest, WriteErrorsOnStandardOutputFail) {
    std::string doc = write("plan.tarlo.md", "```mermaid\nflowchart LR\nA --> B\nA <==> C\n```\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"export-json", {"export-json", doc}},
        {"lint", {"lint", doc}},
        {"render", {"render", doc, "-o", (dir / "out").string()}},
        {"help", {"help"}},
    };
    for (const Case& c : cases) {
        ToolRun r = run(c.args, {.stdoutPath = "/dev/full"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find("tarlo: cannot write output: No space left on device\n"), std::string::npos)
            << c.name << ": " << r.err;
    }
}

TEST_F(HostileInputTest, EveryRenderNameIsUniqueAndFits) {
    std::string title85;
    for (int i = 0; i < 85; ++i) title85 += "図";
    auto titled = [](const std::string& title) {
        return fence("flowchart LR\nA --> B\n") + "```tarlo\ntitle " + title + "\n```\n\n";
    };
    std::string doc = write("a/plan.tarlo.md",
                            titled("Overview") + titled("Overview") + titled("overview 2") + titled(title85));
    std::string twin = write("b/plan.tarlo.md", titled("Overview"));
    fs::path out = dir / "out";
    ToolRun r = run({"render", doc, twin, "-o", out.string(), "--scale", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
        names.insert(entry.path().filename().string());
        EXPECT_LE(entry.path().filename().string().size(), 255u);
    }
    EXPECT_EQ(names.size(), 5u);
    EXPECT_TRUE(names.count("plan-overview.png") && names.count("plan-overview-2.png") &&
                names.count("plan-overview-2-2.png") && names.count("plan-overview-3.png"));
    // The same diagram twice is drawn once and written twice; another title is drawn anew.
    EXPECT_EQ(readFile((out / "plan-overview.png").string()),
              readFile((out / "plan-overview-2.png").string()));
    EXPECT_NE(readFile((out / "plan-overview.png").string()),
              readFile((out / "plan-overview-2-2.png").string()));
}

TEST_F(HostileInputTest, ScalesAreDecimalAndDrawSomething) {
    std::string doc = write("plan.tarlo.md", kSmallDoc);
    ToolRun hex = run({"render", doc, "--scale", "0x10"});
    EXPECT_EQ(hex.status, 1);
    EXPECT_EQ(hex.err, "tarlo: invalid value for --scale\n");
    ToolRun tiny = run({"render", doc, "--scale", "1e-9"});
    EXPECT_EQ(tiny.status, 1);
    EXPECT_NE(
        tiny.err.find(
            "plan.tarlo.md: diagram 0: the scale is too small: the drawing would be smaller than one pixel"),
        std::string::npos)
        << tiny.err;
    EXPECT_FALSE(fs::exists(dir / "assets/plan-0.png"));
}

// A diagram too large at the asked scale is written at the largest scale that fits, and says so.
TEST_F(HostileInputTest, ADiagramTooLargeIsWrittenAtAScaleThatFits) {
    std::string wide = "flowchart TD\n";
    for (int i = 0; i < 40; ++i)
        wide += "R --> N" + std::to_string(i) + "[a long node label " + std::to_string(i) + "]\n";
    std::string doc = write("plan.tarlo.md", fence("flowchart LR\nA --> B\n") + fence(wide) +
                                                 fence("flowchart LR\nC --> D\n") + fence(wide));
    ToolRun r = run({"render", doc, "--scale", "16"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"plan-0.png", "plan-1.png", "plan-2.png", "plan-3.png"})
        EXPECT_TRUE(fs::exists(dir / "assets" / name)) << name;
    // The fourth is the second drawn again: one line names the scale both were written at.
    EXPECT_EQ(r.err.rfind("tarlo: plan.tarlo.md: diagram 1: the image would be too large (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("); written at scale "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The size from the PNG header: the image is past what a reader allocates by default.
    const std::string png = readFile((dir / "assets/plan-1.png").string());
    ASSERT_GT(png.size(), 24u);
    auto bigEndian = [&](size_t at) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(png[at + k]);
        return double(v);
    };
    EXPECT_LE(bigEndian(16) * bigEndian(20), kMaxImagePixels);
    EXPECT_LE(bigEndian(16), kMaxImageSide);
    EXPECT_LE(bigEndian(20), kMaxImageSide);
    EXPECT_GT(bigEndian(16), 10'000);
}

// One limit for a diagram and a whole document, in every format: a wide gantt at scale 12 is
// past 16384 pixels a side though well under the pixel count; each run writes it within the
// limit and prints the one fallback line.
TEST_F(HostileInputTest, AWideGanttAtScaleTwelveKeepsTheOneLimit) {
    std::string gantt = "gantt\ndateFormat YYYY-MM-DD\nsection Build\n";
    for (int i = 0; i < 6; ++i)
        gantt += "Task " + std::to_string(i) + " : t" + std::to_string(i) + ", 2024-0" +
                 std::to_string(i + 1) + "-01, 60d\n";
    std::string doc = write("wide.tarlo.md", fence(gantt));
    struct Case {
        std::vector<std::string> extra;
        std::string file, start;
    } cases[] = {
        {{}, "assets/wide-0.png", "tarlo: wide.tarlo.md: diagram 0: the image would be too large ("},
        {{"-f", "jpeg"},
         "assets/wide-0.jpg",
         "tarlo: wide.tarlo.md: diagram 0: the image would be too large ("},
        {{"--whole-doc"}, "assets/wide.png", "tarlo: wide.tarlo.md: the image would be too large ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args{"render", doc, "--scale", "12"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ToolRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err;
        EXPECT_NE(
            r.err.find(" pixels; at most 16384 pixels a side and 100 million in all); written at scale "),
            std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The size from the file's header: the image is past what a reader allocates by default.
        const QSize size = QImageReader(QString::fromStdString((dir / c.file).string())).size();
        ASSERT_TRUE(size.isValid());
        EXPECT_LE(size.width(), kMaxImageSide);
        EXPECT_LE(size.height(), kMaxImageSide);
        EXPECT_GT(size.width(), kMaxImageSide - 200) << "written at the largest scale that fits";
    }
}

TEST_F(HostileInputTest, DocumentsAreReadOnlyFromRegularFiles) {
    write("docs/good.tarlo.md", kSmallDoc);
    fs::create_symlink("/dev/zero", dir / "docs/zero.tarlo.md");
    ASSERT_EQ(::mkfifo((dir / "docs/fifo.tarlo.md").c_str(), 0600), 0);
    std::string bad = write("docs/latin1.tarlo.md", "caf\xE9\n");
    {
        std::ofstream huge(dir / "huge.tarlo.md");
        fs::resize_file(dir / "huge.tarlo.md", (size_t{64} << 20) + 1);
    }
    std::string docs = (dir / "docs").string();

    ToolRun lint = run({"lint", docs}, {.seconds = 30, .megabytes = 1024});
    EXPECT_EQ(lint.status, 1);
    EXPECT_NE(lint.err.find("cannot read " + docs + "/zero.tarlo.md: a symbolic link leading out of " +
                            fs::canonical(docs).string() + "\n"),
              std::string::npos)
        << lint.err;
    EXPECT_NE(lint.err.find("cannot read " + docs + "/fifo.tarlo.md: not a regular file"), std::string::npos);
    EXPECT_NE(lint.err.find("cannot read " + bad + ": not valid UTF-8 text"), std::string::npos);
    EXPECT_NE(lint.err.find("tarlo lint: 3 error(s)"), std::string::npos);

    ToolRun render = run({"render", docs}, {.seconds = 60, .megabytes = 2048});
    EXPECT_EQ(render.status, 1);
    EXPECT_NE(render.err.find("zero.tarlo.md: a symbolic link leading out of"), std::string::npos)
        << render.err;
    EXPECT_NE(render.err.find("fifo.tarlo.md: not a regular file"), std::string::npos) << render.err;
    EXPECT_TRUE(fs::exists(dir / "docs/assets/good-plan.png"));

    struct Case {
        std::string input, message;
    } cases[] = {
        {"/dev/zero", "tarlo: /dev/zero: not a regular file\n"},
        {(dir / "huge.tarlo.md").string(),
         "tarlo: " + (dir / "huge.tarlo.md").string() + " is too large (larger than 64 MiB)\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = run({"export-json", c.input}, {.seconds = 30, .megabytes = 1024});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// Arguments a glob of "*.tarlo.md" picks up from a cloned repository: a link to a folder outside
// it, or to "/", is refused at once, and nothing is read or written where it leads.
TEST_F(HostileInputTest, ALinkArgumentToAFolderIsNotWalked) {
    write("outside/private/notes.tarlo.md", kSmallDoc);
    write("repo/plan.tarlo.md", kSmallDoc);
    fs::create_symlink("../outside/private", dir / "repo/evil.tarlo.md");
    fs::create_symlink("/", dir / "repo/root.tarlo.md");
    const fs::path repo = dir / "repo";
    auto refusal = [](const std::string& arg) {
        return "tarlo: " + arg + ": a symbolic link to a folder is not walked; name the folder itself\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string arg;
    } cases[] = {
        {"render a link to a folder outside", {"render", "evil.tarlo.md"}, "evil.tarlo.md"},
        {"lint a link to a folder outside", {"lint", "evil.tarlo.md"}, "evil.tarlo.md"},
        {"render a link to /", {"render", "root.tarlo.md", "-o", (dir / "out").string()}, "root.tarlo.md"},
        {"lint a link to /", {"lint", "root.tarlo.md"}, "root.tarlo.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun r = runTool(c.args, repo, {.seconds = 20, .megabytes = 2048});
        EXPECT_EQ(r.signal, 0) << "killed after " << r.seconds << " s";
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(refusal(c.arg)), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_LT(r.seconds, 5); // typically a few hundredths
    }
    EXPECT_FALSE(fs::exists(dir / "outside/private/assets"));
    EXPECT_FALSE(fs::exists(dir / "out"));

    // Named among other documents, the link is refused and the rest rendered.
    ToolRun both = runTool({"render", "evil.tarlo.md", "plan.tarlo.md"}, repo, {.seconds = 60});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err, refusal("evil.tarlo.md"));
    EXPECT_TRUE(fs::exists(repo / "assets/plan-plan.png"));
    EXPECT_FALSE(fs::exists(dir / "outside/private/assets"));
}

// A document in a walked folder that links out of it is the folder's only by name.
TEST_F(HostileInputTest, AWalkedDocumentLinkingOutOfTheFolderIsNotRead) {
    write("outside/private/notes.tarlo.md", "# Notes\n\n[gone](missing.md)\n");
    write("repo/docs/plan.tarlo.md", kSmallDoc);
    write("repo/docs/shared/inner.tarlo.md", kSmallDoc);
    fs::create_symlink("../../outside/private/notes.tarlo.md", dir / "repo/docs/leak.tarlo.md");
    fs::create_symlink("shared/inner.tarlo.md", dir / "repo/docs/alias.tarlo.md");
    const std::string docs = (dir / "repo/docs").string();
    const std::string message = "tarlo: cannot read " + docs +
                                "/leak.tarlo.md: a symbolic link leading out of " +
                                fs::canonical(docs).string() + "\n";

    ToolRun lint = run({"lint", docs});
    EXPECT_EQ(lint.status, 1);
    EXPECT_NE(lint.err.find(message), std::string::npos) << lint.err;
    EXPECT_EQ(lint.out.find("notes"), std::string::npos) << lint.out;
    EXPECT_EQ(lint.out.find("missing.md"), std::string::npos) << lint.out;

    ToolRun render = run({"render", docs});
    EXPECT_EQ(render.status, 1);
    EXPECT_NE(render.err.find(message), std::string::npos) << render.err;
    // A link that stays inside the folder is a document like any other.
    EXPECT_TRUE(fs::exists(dir / "repo/docs/assets/alias-plan.png"));
    EXPECT_TRUE(fs::exists(dir / "repo/docs/assets/plan-plan.png"));
    EXPECT_FALSE(fs::exists(dir / "repo/docs/assets/leak-0.png"));
}

// A link loop reads the same in every command: the system's reason, never "no such file".
TEST_F(HostileInputTest, ALinkLoopSaysSoInEveryCommand) {
    fs::create_symlink("loop.tarlo.md", dir / "loop.tarlo.md");
    const std::string reason = ": Too many levels of symbolic links\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"lint", "loop.tarlo.md"}, "tarlo: cannot read " + (dir / "loop.tarlo.md").string() + reason},
        {{"render", "loop.tarlo.md"}, "tarlo: cannot read loop.tarlo.md" + reason},
        {{"export-json", "loop.tarlo.md"}, "tarlo: cannot read loop.tarlo.md" + reason},
    };
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args[0];
        EXPECT_EQ(r.err.find("no such file"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no .tarlo.md files found"), std::string::npos) << r.err;
    }
}

} // namespace

namespace {

// Generated documents that once took minutes or gigabytes: each runs well inside a limit, and a
// diagram too large to be useful is refused with a message that says so.
struct GrowthCase {
    const char* name;
    std::function<std::string()> document;
    std::string command;
    int status;
    std::string message; // expected on standard error; empty: nothing
    double seconds;
    size_t megabytes;
    // Drawings past the image side limit at scale 1 are drawn at a scale that fits it.
    const char* scale = "1";
};

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string ampersands(const char* prefix, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? " & " : "") + std::string(prefix) + std::to_string(i);
    return out;
}

std::string numbered(const std::string& before, const std::string& after, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += before + std::to_string(i) + after;
    return out;
}

const std::string kTooManyEdges =
    "diagram 0: the diagram has more than 20000 edges; split it into smaller diagrams\n";

TEST_F(HostileInputTest, TimeAndMemoryGrowWithTheInputNotFaster) {
    const GrowthCase cases[] = {
        // 142 s and 139 s before, on an idle machine.
        {"parallel edges", [] { return fence("flowchart LR\n" + repeated("A --> B\n", 6000)); }, "render", 0,
         "", 60, 1536},
        {"long label", [] { return fence("flowchart LR\nA[" + std::string(1'000'000, 'x') + "]\n"); },
         "render", 0, "", 60, 1536},
        // 5 s and 374 MB at 200,000 characters of words, 10 s and 718 MB at 400,000 before.
        {"long label of words",
         [] { return fence("flowchart LR\nA[" + repeated("word ", 200'000) + "] --> B\n"); }, "render", 0, "",
         20, 1024},
        {"long label of ideographs",
         [] { return fence("flowchart LR\nA[" + repeated("図", 200'000) + "] --> B\n"); }, "render", 0, "",
         20, 1024},
        {"ampersand product",
         [] {
             return fence("flowchart LR\n" + ampersands("a", 1000) + " --> " + ampersands("b", 1000) + "\n");
         },
         "render", 1, "tarlo: doc.tarlo.md: " + kTooManyEdges, 30, 1024},
        {"ampersand product export",
         [] {
             return fence("flowchart LR\n" + ampersands("a", 1000) + " --> " + ampersands("b", 1000) + "\n");
         },
         "export-json", 1, "tarlo: doc.tarlo.md: " + kTooManyEdges, 30, 1024},
        {"fan-in", [] { return fence("flowchart LR\n" + numbered("n", " --> hub\n", 50'000)); },
         "export-json", 1, "tarlo: doc.tarlo.md: " + kTooManyEdges, 60, 1536},
        // 24 s once; the nesting made a drawing 2.4 million points wide.
        {"nested blocks",
         [] {
             return fence("sequenceDiagram\nA->>B: hi\n" + repeated("alt c\n", 100'000) + "A->>B: x\n" +
                          repeated("end\n", 100'000));
         },
         "render", 1,
         "tarlo: doc.tarlo.md: diagram 0: the diagram has more than 20000 blocks; split it into smaller "
         "diagrams\n",
         20, 1024},
        {"architecture fan-out",
         [] {
             return fence("architecture-beta\nservice hub(server)[Hub]\n" +
                          numbered("service s", "(server)[S]\n", 25'000) +
                          numbered("hub:R --> L:s", "\n", 25'000));
         },
         "export-json", 1, "tarlo: doc.tarlo.md: " + kTooManyEdges, 60, 1536},
        {"fan-out", [] { return fence("flowchart LR\n" + numbered("hub --> n", "\n", 50'000)); }, "render", 1,
         "tarlo: doc.tarlo.md: " + kTooManyEdges, 60, 1536},
        {"architecture services",
         [] { return fence("architecture-beta\n" + numbered("service s", "(server)[S]\n", 10'000)); },
         "export-json", 0, "", 30, 1024},
        // Labels of repeated edges were placed against every other label and line: 12 s at 3,200
        // before, 2,000 labelled messages drew in 24 s, and 2,000 commits of one id in 28 s.
        {"labelled parallel edges", [] { return fence("flowchart LR\n" + repeated("A -->|has| B\n", 6400)); },
         "render", 0, "", 40, 1536, "0.7"},
        {"labelled messages",
         [] { return fence("sequenceDiagram\n" + numbered("A->>B: message ", "\n", 3000)); }, "render", 0, "",
         40, 1536, "0.08"},
        {"repeated commit ids", [] { return fence("gitGraph\n" + repeated("commit id: x\n", 4000)); },
         "render", 0, "", 40, 1536, "0.07"},
        // About 200 s before: every image drawn, encoded and synced on its own.
        {"empty fences", [] { return repeated("```mermaid\n```\n\n", 20'000); }, "render", 0, "", 60, 1536},
    };
    for (const GrowthCase& c : cases) {
        write("doc.tarlo.md", c.document());
        std::vector<std::string> args = {c.command, "doc.tarlo.md"};
        if (c.command == "render") args.insert(args.end(), {"--scale", c.scale, "-o", "out"});
        ToolRun r = run(args, {.seconds = c.seconds, .megabytes = c.megabytes});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, c.message) << c.name;
        RecordProperty(std::string(c.name) + " seconds", std::to_string(r.seconds));
        if (fs::exists(dir / "out")) {
            for (const auto& entry : fs::directory_iterator(dir / "out"))
                EXPECT_NE(entry.path().filename().string().front(), '.')
                    << c.name << ": left " << entry.path();
        }
        fs::remove_all(dir / "out");
    }
}

} // namespace

namespace {

// Composite blocks each of many columns, one inside the other.
std::string nestedWideBlocks(int levels) {
    std::string body = "block-beta\ncolumns 1000\n";
    for (int i = 0; i < levels; ++i) body += "block:g" + std::to_string(i) + "\ncolumns 1000\n";
    body += "a\n";
    for (int i = 0; i < levels; ++i) body += "end\n";
    return body;
}

} // namespace

// A kind past its limit is refused at once by every output, in the size check's words, and lint
// names it as an error in the same words.
TEST_F(HostileInputTest, EveryOutputRefusesADiagramPastItsLimitInTheSameWords) {
    const struct {
        const char* name;
        std::function<std::string()> body;
        std::string message;
    } cases[] = {
        {"radar axes", [] { return "radar-beta\naxis " + numbered("a", ", ", 64'000) + "z\n"; },
         "the diagram has more than 1000 axes; split it into smaller diagrams"},
        {"packet of one bit a row",
         [] { return "---\nconfig:\n  packet:\n    bitsPerRow: 1\n---\npacket-beta\n0-65535: \"x\"\n"; },
         "the diagram has more than 2048 rows of bits; split it into smaller diagrams"},
        {"pie slices", [] { return "pie\n" + numbered("\"s", "\" : 1\n", 1001); },
         "the diagram has more than 1000 slices; split it into smaller diagrams"},
        {"blocks on one line", [] { return "block-beta\n" + numbered("b", " ", 150'000) + "\n"; },
         "the diagram has more than 20000 nodes; split it into smaller diagrams"},
        {"nested wide blocks", [] { return nestedWideBlocks(8); },
         "the diagram has more than 100000 columns across its nested blocks; split it into smaller diagrams"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("doc.tarlo.md", "# Doc\n\n" + fence(c.body()));
        for (const char* command : {"render", "export-html", "export-json"}) {
            std::vector<std::string> args = {command, "doc.tarlo.md"};
            if (std::string(command) == "render") args.insert(args.end(), {"-o", "out"});
            ToolRun r = run(args, {.seconds = 5, .megabytes = 500});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.err, "tarlo: doc.tarlo.md: diagram 0: " + c.message + "\n") << command;
            fs::remove_all(dir / "out");
        }
        ToolRun lint = run({"lint", "doc.tarlo.md"}, {.seconds = 2, .megabytes = 500});
        EXPECT_EQ(lint.status, 1);
        EXPECT_NE(lint.out.find(": error: " + c.message + " [over-limit]"), std::string::npos) << lint.out;
    }
}

// The documents a stranger can ship in a pull request: every output of each ends within seconds
// of processor time and a bounded memory, and lint within two seconds.
TEST_F(HostileInputTest, LongLinesDeepSettingsAndHugeNumbersStayCheap) {
    const struct {
        const char* name;
        std::function<std::string()> body;
    } cases[] = {
        {"nested init directive",
         [] {
             return "%%{init: " + repeated("{\"a\":", 12'000) + "1" + repeated("}", 12'000) +
                    "}%%\npie\n\"a\" : 1\n";
         }},
        {"unclosed directives", [] { return "pie\n" + repeated("%%{ x\n", 40'000); }},
        {"long description of tags",
         [] { return "pie\naccDescr: " + repeated("<b>x</b> ", 110'000) + "\n\"a\" : 1\n"; }},
        {"radar axis line", [] { return "radar-beta\naxis " + numbered("axis", ", ", 130'000) + "z\n"; }},
        {"huge flows", [] { return "sankey-beta\na,b,1e308\na,c,1e308\nb,d,1e300\n"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("doc.tarlo.md", "# Doc\n\n" + fence(c.body()));
        for (const char* command : {"export-json", "export-html"}) {
            ToolRun r = run({command, "doc.tarlo.md", "-o", "out.txt"}, {.seconds = 5, .megabytes = 500});
            EXPECT_LE(r.status, 1) << command << ": " << r.err;
        }
        ToolRun lint = run({"lint", "doc.tarlo.md"}, {.seconds = 2, .megabytes = 500});
        EXPECT_LE(lint.status, 1) << lint.err;
        // Terse: a line is told of each thing once, however often it repeats it.
        EXPECT_LT(std::count(lint.out.begin(), lint.out.end(), '\n'), 10) << lint.out.substr(0, 2000);
    }
    // One flow too large for a sum is its line's problem, not the document's.
    write("doc.tarlo.md", "# Doc\n\n" + fence("sankey-beta\na,b,1e308\na,c,1e308\na,d,5\n"));
    ToolRun json = run({"export-json", "doc.tarlo.md"}, {.seconds = 5, .megabytes = 500});
    EXPECT_EQ(json.status, 0) << json.err;
    ToolRun lint = run({"lint", "doc.tarlo.md"}, {.seconds = 2, .megabytes = 500});
    EXPECT_NE(lint.out.find(":5:1: warning:"), std::string::npos) << lint.out;
}
