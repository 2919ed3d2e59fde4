// Settings a stranger writes without end: a directive or "---" block past its size or depth is
// refused on its first line, whatever follows still read; directives that never close cost one
// pass.
#include "Lines.h"
#include "engine/parse/ConfigurationKeys.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

std::string nestedObject(size_t depth) {
    std::string open, close;
    for (size_t i = 0; i < depth; ++i) open += "{\"a\":", close += "}";
    return open + "1" + close;
}

std::string nestedYaml(size_t depth) {
    std::string out;
    for (size_t i = 0; i < depth; ++i) out += std::string(2 * i, ' ') + "k" + std::to_string(i) + ":\n";
    return out + std::string(2 * depth, ' ') + "leaf: 1\n";
}

TEST(SettingsBounds, TooLargeOrTooDeepIsRefusedOnItsFirstLine) {
    struct Case {
        const char* name;
        std::string body;
        bool refused;
        size_t line;
    };
    const std::string pie = "pie\n\"a\" : 1";
    const Case cases[] = {
        {"directive 31 levels", "%%{init: " + nestedObject(30) + "}%%\n" + pie, false, 0},
        {"directive 33 levels", "%%{init: " + nestedObject(32) + "}%%\n" + pie, true, 0},
        {"deep directive after another", "%%{init: {}}%%\n%%{init: " + nestedObject(6000) + "}%%\n" + pie,
         true, 1},
        {"directive past 64 KB", "%%{init: {\"theme\": \"" + std::string(70'000, 'x') + "\"}}%%\n" + pie,
         true, 0},
        {"directive over lines past 64 KB",
         "%%{init: {\n" + std::string(40'000, ' ') + "\n" + std::string(40'000, ' ') + "\n}}%%\n" + pie, true,
         0},
        {"front matter 31 levels", "---\n" + nestedYaml(30) + "---\n" + pie, false, 0},
        {"front matter 33 levels", "---\n" + nestedYaml(33) + "---\n" + pie, true, 0},
        {"front matter past 64 KB", "---\ntitle: " + std::string(70'000, 'x') + "\n---\n" + pie, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> body = lines(c.body);
        const std::vector<size_t> refused = refusedConfiguration(body);
        ASSERT_EQ(refused.size(), c.refused ? 1u : 0u);
        bool told = false;
        for (const LineReport& r : lineReports(body))
            told =
                told || (r.kind == LineReportKind::unread && r.message == refusedConfigurationExpectation());
        EXPECT_EQ(told, c.refused);
        if (!c.refused) continue;
        EXPECT_EQ(refused[0], c.line);
        for (const ConfigurationKey& key : configurationKeys(body)) EXPECT_LT(key.path.size(), 33u);
        // The diagram itself is read as ever.
        EXPECT_EQ(detectDiagramKind(body), DiagramKind::pie);
        EXPECT_EQ(parseDiagramBody(body).pie->slices.size(), 1u);
    }
    EXPECT_EQ(refusedConfigurationExpectation(), "settings of at most 64 KB, nested at most 32 levels deep");
}

TEST(SettingsBounds, DirectivesThatNeverCloseAreFoundInOnePass) {
    std::vector<std::string> body = {"pie"};
    body.insert(body.end(), 40'000, "%%{ x");
    EXPECT_TRUE(directiveLines(body).empty());
    body.push_back("}%%");
    // The first opening runs to the only close; the openings it holds are its text.
    const auto found = directiveLines(body);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (std::pair<size_t, size_t>{1, body.size() - 1}));
    // A close on the opening's line, then one that never closes.
    const auto two = directiveLines({"%%{init: {}}%%", "%%{init: {", "pie"});
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0], (std::pair<size_t, size_t>{0, 0}));
}

} // namespace
} // namespace tarlo
