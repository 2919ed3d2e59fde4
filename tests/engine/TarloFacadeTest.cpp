#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"

namespace tarlo {
namespace {

std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Tarlo, ParsesAFile) {
    std::string path = tempPath("doc.tarlo.md");
    writeBytes(path, "---\ntitle: Ünïcode ✓\n---\r\nHello\r\n");
    TarloDocument doc = Tarlo::parseContentsOf(path);
    std::filesystem::remove(path);
    EXPECT_EQ(doc.title(), "Ünïcode ✓");
    ASSERT_EQ(doc.blocks.size(), 1u);
    EXPECT_EQ(doc.blocks[0].prose()->text, "Hello");
    EXPECT_EQ(Tarlo::documentExtension, ".tarlo.md");
}

TEST(Tarlo, MissingOrInvalidFilesAreClearErrors) {
    std::string missing = tempPath("missing.tarlo.md");
    EXPECT_THROW(Tarlo::parseContentsOf(missing), FileError);

    std::string invalid = tempPath("latin1.tarlo.md");
    writeBytes(invalid, "caf\xe9\n```mermaid\nx\n```\n");
    try {
        Tarlo::parseContentsOf(invalid);
        ADD_FAILURE() << "invalid UTF-8 was parsed";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("UTF-8"), std::string::npos) << error.what();
    }
    std::filesystem::remove(invalid);
}

TEST(Tarlo, SourceLinesOfTargets) {
    Diagram d =
        Diagram::blank(DiagramKind::flowchart, "%% c\nflowchart LR\n  A[Start] --> B\n  B --> C\n  A --> B");
    d.bodyStartLine = 10;
    d.sequenceBands.push_back(SequenceBand{"Login", std::nullopt, std::nullopt, 0, 42});
    using T = SourceTarget;
    EXPECT_EQ(Tarlo::sourceLines(T{T::Node{"A"}}, d), 12);
    EXPECT_EQ(Tarlo::sourceLines(T{T::Node{"C"}}, d), 13);
    EXPECT_EQ(Tarlo::sourceLines(T{T::Edge{"A", "B", 0}}, d), 12);
    EXPECT_EQ(Tarlo::sourceLines(T{T::Edge{"A", "B", 2}}, d), 14);
    EXPECT_EQ(Tarlo::sourceLines(T{T::Edge{"A", "B", 9}}, d), 14);
    EXPECT_EQ(Tarlo::sourceLines(T{T::WholeDiagram{}}, d), 11);
    EXPECT_EQ(Tarlo::sourceLines(T{T::TableRow{3}}, d), 15);
    EXPECT_EQ(Tarlo::sourceLines(T{T::PhaseBand{"Login"}}, d), 42);
    EXPECT_EQ(Tarlo::sourceLines(T{T::PhaseBand{"Other"}}, d), std::nullopt);
    EXPECT_EQ(Tarlo::sourceLines(T{T::Node{"Z"}}, d), std::nullopt);
    d.bodyStartLine = 0;
    EXPECT_EQ(Tarlo::sourceLines(T{T::Node{"A"}}, d), std::nullopt);
}

TEST(Tarlo, SourceLinesOfLabelledAndSequenceTargets) {
    Diagram d = Diagram::blank(DiagramKind::sequence,
                               "sequenceDiagram\n  Note over A: hello world\n  loop Every minute\n  end\n"
                               "  alt ok\n  else no\n  end\nsubgraph\nsubgraph one\n  Write tests : 5: Me");
    d.bodyStartLine = 1;
    using T = SourceTarget;
    EXPECT_EQ(Tarlo::sourceLines(T{T::Note{"\nhello world"}}, d), 2);
    EXPECT_EQ(Tarlo::sourceLines(T{T::SequenceFrame{"loop", "Every minute"}}, d), 3);
    EXPECT_EQ(Tarlo::sourceLines(T{T::SequenceFrame{"alt", "missing"}}, d), 5);
    EXPECT_EQ(Tarlo::sourceLines(T{T::Group{"group1"}}, d), 9);
    EXPECT_EQ(Tarlo::sourceLines(T{T::JourneyStep{" Write tests "}}, d), 10);
    EXPECT_EQ(Tarlo::sourceLines(T{T::GanttTask{""}}, d), std::nullopt);
    EXPECT_EQ(Tarlo::sourceLines(T{T::TableRow{INT64_MAX}}, d), std::nullopt);
}

} // namespace
} // namespace tarlo
