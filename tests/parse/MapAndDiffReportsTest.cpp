// What the architecture and diff readers say of the lines they do not draw: each line is read and
// drawn, unread with what was expected there, or read and not drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "Lines.h"
#include "engine/parse/ArchitectureParser.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/DiffParser.h"

namespace tarlo {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into an unnamed
// namespace nested in the type's own. This overload therefore stands directly in tarlo, while the
// one for ReportCase sits beside its type below. A kind other than unread prints as notDrawn.
void PrintTo(const LineReport& r, std::ostream* os) {
    *os << "{line " << r.line << ", " << (r.kind == LineReportKind::unread ? "unread" : "notDrawn") << ", \""
        << r.message << "\"}";
}

namespace {

// `want` lists just the lines that get a report, so an empty list claims that the whole body is
// read and drawn. Lines count from 0, with the first line of `body` as 0, whether or not it is a
// header.
struct ReportCase {
    const char* name;
    const char* body;
    LineReports want;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr auto unread = LineReportKind::unread;
constexpr auto notDrawn = LineReportKind::notDrawn;

class ArchitectureReports : public ::testing::TestWithParam<ReportCase> {};

// Reads the body three ways and expects one answer: straight from the parser, through the dispatch
// that works out the kind itself, and through the dispatch told that it is an architecture map.
TEST_P(ArchitectureReports, AccountForEveryLine) {
    LineReports reports;
    // The direct call can give reports out of line order, so they are sorted before the
    // comparison, which depends on order. The stable sort keeps reports on the same line in the
    // order they were made.
    ArchitectureParser::parse(lines(GetParam().body), &reports);
    // Placements are reported once the body is read; the dispatch puts them in line order.
    std::stable_sort(reports.begin(), reports.end(), [](auto& a, auto& b) { return a.line < b.line; });
    EXPECT_EQ(reports, GetParam().want);
    // The dispatch hands the same reports on, for a map in any fence.
    EXPECT_EQ(lineReports(lines(GetParam().body)), GetParam().want);
    EXPECT_EQ(lineReports(lines(GetParam().body), DiagramKind::architecture), GetParam().want);
}

// Messages are compared word for word, so a change to the parser's wording has to be made here
// too.
const char* const kExpectedMapLine =
    "a `service`, `group`, `desc` or `hint` line, or an edge such as `web -> api`";

// `node` is read as `service` is, down to the same message when its id is missing. A line with
// wrong syntax is unread; one that is well formed but has no effect, such as `desc` for an unknown
// id or a second `group data`, is notDrawn. In the last case `cloud` is reported as an icon that
// is not drawn, while `database` and `disk` draw no such report. The service in `nowhere` is still
// drawn, outside a group, and the junction and the edges with sides are read without a word.
INSTANTIATE_TEST_SUITE_P(
    Parse, ArchitectureReports,
    ::testing::Values(
        ReportCase{"everyFormRead",
                   "architecture LR Shop\n"
                   "%% a comment\n"
                   "# another\n"
                   "\n"
                   "group data Data\n"
                   "service db Postgres in data\n"
                   "node web Web\n"
                   "web -> db : SQL\n"
                   "desc db: Primary store\n"
                   "hint web->db: [Docs](docs/db.md)",
                   {}},
        ReportCase{"lineWithoutArrow", "architecture\nweb api", {{1, unread, kExpectedMapLine}}},
        ReportCase{"directionAfterHeader", "architecture\ndirection LR", {{1, unread, kExpectedMapLine}}},
        ReportCase{"arrowMissingAnEnd",
                   "architecture\nweb ->\n-> api : x",
                   {{1, unread, "a service on both sides of the arrow, as in `web -> api`"},
                    {2, unread, "a service on both sides of the arrow, as in `web -> api`"}}},
        ReportCase{"bareKeywords",
                   "architecture\nservice \nnode\ngroup",
                   {{1, unread, "a service id after the keyword, as in `service api API`"},
                    {2, unread, "a service id after the keyword, as in `service api API`"},
                    {3, unread, "a group id after `group`, as in `group data Data Layer`"}}},
        ReportCase{"descWithoutColonOrText",
                   "architecture\nservice api\ndesc api Handles logins\ndesc api:\ndesc : text",
                   {{2, unread, "an id, a colon and the text, as in `desc api: Handles logins`"},
                    {3, unread, "an id, a colon and the text, as in `desc api: Handles logins`"},
                    {4, unread, "an id, a colon and the text, as in `desc api: Handles logins`"}}},
        ReportCase{"hintNotALink",
                   "architecture\nservice api\nhint api: docs\nhint api [Docs](x.md)",
                   {{2, unread, "a target, a colon and a link, as in `hint api: [Docs](docs/api.md)`"},
                    {3, unread, "a target, a colon and a link, as in `hint api: [Docs](docs/api.md)`"}}},
        ReportCase{"namingNothing",
                   "architecture\nservice api\ndesc ghost: text\nhint nowhere: [Docs](x.md)\nhint api->db: "
                   "[Docs](x.md)",
                   {{2, notDrawn, "`desc` names `ghost`, which is no service or group here"},
                    {3, notDrawn, "`hint` names `nowhere`, which is no service, group or edge here"},
                    {4, notDrawn, "`hint` names `api->db`, which is no service, group or edge here"}}},
        ReportCase{"groupDeclaredTwice",
                   "architecture\ngroup data Data\ngroup data Other",
                   {{2, notDrawn, "group `data` is declared above, so this line adds nothing to it"}}},
        ReportCase{"bracketedIconsAndParents",
                   "architecture-beta\n"
                   "group api(cloud)[API]\n"
                   "group inner[Inner] in api\n"
                   "service db(database)[Database] in api\n"
                   "service disk(disk)[Disk] in nowhere\n"
                   "group api[Again]\n"
                   "junction j in api\n"
                   "db:L -- R:j\n"
                   "api{group}:B --> T:db",
                   {{1, notDrawn, "the icon `cloud` is read and not drawn"},
                    {4, notDrawn, "`in nowhere` names no group here, so it is drawn outside one"},
                    {5, notDrawn, "group `api` is declared above, so this line adds nothing to it"}}}),
    [](const auto& info) { return std::string(info.param.name); });

class DiffReports : public ::testing::TestWithParam<ReportCase> {};

// Nothing is sorted here, so DiffParser itself must report in line order. The kind is passed to
// the dispatch because a diff body has no header word naming it.
TEST_P(DiffReports, AccountForEveryLine) {
    LineReports reports;
    DiffParser::parse(lines(GetParam().body), &reports);
    EXPECT_EQ(reports, GetParam().want);
    EXPECT_EQ(lineReports(lines(GetParam().body), DiagramKind::diff), GetParam().want);
}

// Expected for prose around a diff and for a broken hunk header alike; the text must match the
// parser's exactly.
const char* const kExpectedDiffLine =
    "a diff line: ` `, `+` or `-` and the text, or a header such as `@@ -1,2 +1,3 @@` or `--- a/file`";

INSTANTIATE_TEST_SUITE_P(
    Parse, DiffReports,
    ::testing::Values(
        ReportCase{"gitDiffRead",
                   "diff --git a/x.txt b/x.txt\n"
                   "--- a/x.txt\n"
                   "+++ b/x.txt\n"
                   "@@ -1,2 +1,2 @@\n"
                   " same\n"
                   "-old\n"
                   "+new",
                   {}},
        ReportCase{"bareLines", "-old\n+new\n same\n\n+more", {}},
        ReportCase{"proseAroundTheDiff",
                   "Fixes the login\n"
                   "\n"
                   "@@ -1 +1 @@\n"
                   "-a\n"
                   "+b\n"
                   "That's all",
                   {{0, unread, kExpectedDiffLine}, {5, unread, kExpectedDiffLine}}},
        ReportCase{"brokenHunkHeader", "@@ one two @@\n-a", {{0, unread, kExpectedDiffLine}}},
        ReportCase{"headersNotDrawn",
                   "diff --git a/x b/x\n"
                   "new file mode 100644\n"
                   "index 000000..e69de2\n"
                   "--- /dev/null\n"
                   "+++ b/x\n"
                   "@@ -0,0 +1 @@\n"
                   "+a\n"
                   "\\ No newline at end of file",
                   {{1, notDrawn, "`new file mode` is read; Tarlo draws a file's name and changes, not this"},
                    {2, notDrawn, "`index` is read; Tarlo draws a file's name and changes, not this"},
                    {7, notDrawn, "`\\ No newline at end of file` is read and not drawn"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A diff's lines are file text: a context line that reads like configuration or an accessibility
// statement stays part of the diff.
TEST(DiffReports, ReadAsWrittenWhateverTheirText) {
    // The leading space marks both odd lines as context. With the two of them and one changed
    // line, the hunk has three lines on either side, as its header says.
    const auto body = lines("@@ -1,3 +1,3 @@\n accTitle: kept\n %%{init: {}}%%\n-a\n+b");
    EXPECT_TRUE(lineReports(body, DiagramKind::diff).empty());
    const Diagram d = parseDiffBody(body);
    ASSERT_EQ(d.diff->files.size(), 1u);
    // The marker column is cut off, so the text begins after the one leading space and is
    // otherwise unchanged.
    EXPECT_EQ(d.diff->files[0].hunks[0].lines[0].text, "accTitle: kept");
    EXPECT_EQ(d.diff->files[0].hunks[0].lines[1].text, "%%{init: {}}%%");
}

} // namespace
} // namespace tarlo
