/*
 * Checks that settings which raise no report do change the parsed diagram, and that configuration
 * keys are listed with their path, value and line. The first test writes one setting in two forms,
 * parses each and compares the result with the same body left unconfigured. The second runs a
 * single text holding both forms through the key reader.
 */
#include "Lines.h"
#include "engine/parse/ConfigurationKeys.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Two parses of one text get different ids, and the source text holds the setting itself, so
// either field would make the comparison below pass even for a setting that does nothing.
Diagram withoutIdentity(Diagram d) {
    d.id.clear();
    d.rawSource.clear();
    return d;
}

// Every setting that is not reported changes what is drawn: written as a "---" block and as a
// directive, the diagram differs from the one without it.
TEST(ConfigurationReports, EverySilentSettingIsApplied) {
    struct Case {
        const char* section;
        const char* setting; // «key: value»
        const char* body;
    };
    const char* gitBody = "gitGraph\ncommit\nbranch dev\ncommit";
    const char* radarBody = "radar-beta\naxis a, b, c\ncurve c{1, 2, 3}";
    const char* xyBody = "xychart\nx-axis [a, b]\nbar [1, 2]";
    // Each value has to differ from what the reader uses when the setting is absent, or the
    // diagram would equal the plain one and the test would fail.
    const Case cases[] = {
        {"pie", "textPosition: 0.5", "pie\n\"a\" : 1"},
        {"treemap", "valueFormat: $,.2f", "treemap-beta\n\"a\": 1"},
        {"xyChart", "chartOrientation: horizontal", xyBody},
        {"xyChart", "showDataLabel: true", xyBody},
        {"xyChart", "showDataLabelOutsideBar: true", xyBody},
        {"gitGraph", "mainBranchName: trunk", gitBody},
        {"gitGraph", "mainBranchOrder: 2", gitBody},
        {"gitGraph", "showBranches: false", gitBody},
        {"gitGraph", "showCommitLabel: false", gitBody},
        {"gitGraph", "rotateCommitLabel: false", gitBody},
        {"gitGraph", "parallelCommits: true", "gitGraph\ncommit\nbranch dev\ncommit\ncheckout main\ncommit"},
        {"sankey", "linkColor: source", "sankey-beta\na,b,1"},
        {"sankey", "showValues: false", "sankey-beta\na,b,1"},
        {"packet", "bitsPerRow: 16", "packet-beta\n0-15: \"Port\""},
        {"packet", "showBits: false", "packet-beta\n0-15: \"Port\""},
        {"kanban", "ticketBaseUrl: https://t.example/#TICKET#", "kanban\n  Todo\n    a[Task]@{ ticket: 7 }"},
        {"radar", "width: 400", radarBody},
        {"radar", "height: 400", radarBody},
        {"radar", "marginTop: 20", radarBody},
        {"radar", "marginBottom: 20", radarBody},
        {"radar", "marginLeft: 20", radarBody},
        {"radar", "marginRight: 20", radarBody},
        {"radar", "axisScaleFactor: 0.5", radarBody},
        {"radar", "axisLabelFactor: 1.2", radarBody},
        {"radar", "curveTension: 0.3", radarBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "." + c.setting);
        const std::string setting = c.setting;
        // Only the first colon splits, and one space must follow it: `textPosition: 0.5` has its
        // colon at 12, so the value starts at 14. Later colons, as in a URL, stay in the value.
        const std::string key = setting.substr(0, setting.find(':'));
        const std::string value = setting.substr(setting.find(':') + 2);
        const Diagram plain = withoutIdentity(parseDiagramBody(lines(c.body)));
        // The directive quotes the value, so numbers and booleans have to be read from strings
        // there, as in `'bitsPerRow': '16'`.
        const std::vector<std::string> written[] = {
            lines(std::string("---\nconfig:\n  ") + c.section + ":\n    " + setting + "\n---\n" + c.body),
            lines(std::string("%%{init: {'") + c.section + "': {'" + key + "': '" + value + "'}}}%%\n" +
                  c.body),
        };
        for (const auto& body : written) {
            // The first line tells the two forms apart in a failure: `---` for the block, the
            // whole directive for the other.
            EXPECT_NE(withoutIdentity(parseDiagramBody(body)), plain) << body.front();
            EXPECT_TRUE(lineReports(body).empty()) << body.front();
            EXPECT_TRUE(unappliedDirectives(body).empty()) << body.front();
        }
    }
}

TEST(ConfigurationReports, ReadsKeysWithTheirLines) {
    using Key = ConfigurationKey;
    const std::vector<std::string> body = {
        "---",
        "title: \"A: B\"",
        "config:",
        "  'quoted key': 1  # a comment",
        "  theme: dark",
        "  list:",
        "    - a",
        "---",
        "%%{init: {\"sequence\": {\"wrap\": true,",
        "  \"width\": 300}, \"a, b\": [1, 2]}}%%",
        "%%{ wrap }%%",
        "sequenceDiagram",
    };
    // Lines count from 0, and a parent comes before its keys. A key that opens an object or a list
    // of `-` items has no value, while `wrap`, written without a colon, has an empty one. The
    // inline list stays as text.
    const std::vector<Key> expected = {
        {{"title"}, "A: B", 1, false},
        {{"config"}, std::nullopt, 2, false},
        {{"config", "quoted key"}, "1", 3, false},
        {{"config", "theme"}, "dark", 4, false},
        {{"config", "list"}, std::nullopt, 5, false},
        {{"init"}, std::nullopt, 8, true},
        {{"init", "sequence"}, std::nullopt, 8, true},
        {{"init", "sequence", "wrap"}, "true", 8, true},
        {{"init", "sequence", "width"}, "300", 9, true},
        {{"init", "a, b"}, "[1, 2]", 9, true},
        {{"wrap"}, "", 10, true},
    };
    EXPECT_EQ(configurationKeys(body), expected);
    // The leading `init` is left out of the name, while a lone `config` is still named.
    EXPECT_EQ(configurationKeyName(expected[7]), "sequence.wrap");
    EXPECT_EQ(configurationKeyName(expected[1]), "config");
}

} // namespace
} // namespace tarlo
