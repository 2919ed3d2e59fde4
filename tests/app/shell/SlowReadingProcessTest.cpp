// Documents whose diagrams take long to read, opened in the real app: the window answers the
// control socket while they open and ends at once when asked.
#include "../../support/LongLines.h"
#include "../../support/RealApp.h"
#include "engine/text/Json.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace tarlo::testing {
namespace {

std::string fenced(const std::vector<std::string>& body) {
    std::string text = "# Long\n\nProse before the diagram.\n\n```mermaid\n";
    for (const std::string& line : body) text += line + "\n";
    return text + "```\n";
}

TEST_F(RealApp, ASlowReadingDocumentNeverHoldsTheWindow) {
    for (const char* kind : {"blocks", "radarAxes"}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> body;
        for (const auto& row : longlines::longBodies())
            if (std::string(row.name) == kind) body = row.body(512 * 1024); // under the size read apart
        const QString path = write(QString(kind) + ".md", fenced(body));
        QProcess* app = start({path});
        // Asked again and again while the document is read, the window answers each time at
        // once, as the other process tests expect of it.
        qint64 longest = 0;
        QElapsedTimer waited;
        waited.start();
        for (bool shown = false; !shown;) {
            QElapsedTimer asked;
            asked.start();
            const std::string reply = ask(R"({"cmd":"state"})");
            ASSERT_NE(reply.find("\"ok\""), std::string::npos) << "no answer while the document opens";
            EXPECT_LT(asked.elapsed(), 3000);
            longest = std::max(longest, asked.elapsed());
            shown = readJson(reply)["document"]["name"] == kind;
            ASSERT_LT(waited.elapsed(), patientMs(20000)) << "the document never opened";
        }
        RecordProperty(std::string(kind) + " longest answer ms", std::to_string(longest));
        ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
        ASSERT_TRUE(app->waitForFinished(patientMs(5000)));
        EXPECT_EQ(app->exitCode(), 0);
    }
}

} // namespace
} // namespace tarlo::testing
