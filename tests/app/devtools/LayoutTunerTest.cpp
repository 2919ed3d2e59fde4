// The layout tuner's stored constants and its copied text, with QSettings in a temporary folder.
#include "app/devtools/LayoutTuner.h"
#include "../../support/Waiting.h"
#include "app/devtools/LayoutTunerPanel.h"
#include "engine/text/Json.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tarlo;

namespace {

// Checks that a changed layout value reaches QSettings, that a later tuner reads the record back
// whole or not at all, and that the copied text reflects the same configuration. The tests that
// touch settings build this fixture first, because it points default-constructed QSettings at an
// INI file in a temporary folder and clears it. It has to exist before the tuner and outlive it,
// since the folder is removed with the fixture. Values travel from setValue to the stored JSON and
// from there into the next tuner.
struct TempSettings {
    QTemporaryDir dir;
    TempSettings() {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings().clear();
    }
};

} // namespace

TEST(LayoutTuner, AChangeStoresAll55KeysAndANewTunerReadsThem) {
    TempSettings settings;
    {
        LayoutTuner tuner;
        EXPECT_EQ(tuner.config(), LayoutConfig::defaults());
        // Building a tuner must not write anything; the key appears only once a value changes.
        EXPECT_FALSE(QSettings().contains(LayoutTuner::defaultsKey));
        // 149.6 is rounded to 150, in the stored record as well as in the configuration read back.
        tuner.setValue(&LayoutConfig::layerGapBase, 149.6);
    }
    QByteArray stored = QSettings().value(LayoutTuner::defaultsKey).toByteArray();
    Json json = readJson(stored.toStdString());
    EXPECT_EQ(json.size(), 55u);
    EXPECT_EQ(json["layerGapBase"], 150);
    LayoutTuner again;
    EXPECT_EQ(again.config().layerGapBase, 150);
}

TEST(LayoutTuner, AStoredRecordMissingAKeyIsIgnoredWhole) {
    TempSettings settings;
    Json json = LayoutConfig::defaults();
    json["layerGapBase"] = 150;
    // With two values off their defaults, a reader that merged the keys it found would fail the
    // comparison below.
    json["nodeGapBase"] = 99;
    json.erase("treemapHeight");
    QSettings().setValue(LayoutTuner::defaultsKey, QByteArray::fromStdString(writeJson(json)));
    LayoutTuner tuner;
    EXPECT_EQ(tuner.config(), LayoutConfig::defaults());
}

TEST(LayoutTuner, CopiedText) {
    LayoutConfig config;
    config.layerGapBase = 150;
    config.noteSearchStep = 12.5; // rounds to 13, the default is 12
    config.chartWidth = 999;      // no slider: not listed
    std::string text = layoutTunerCopyText(config);
    EXPECT_TRUE(
        text.starts_with("Tarlo LayoutConfig — tuned values (* = changed from default):\n\n# Layered\n"
                         "* layerGapBase: 150  (default 134)\n  layerGapDense: 110\n"));
    EXPECT_NE(text.find("\n* noteSearchStep: 13  (default 12)\n"), std::string::npos);
    EXPECT_EQ(text.find("chartWidth"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n  ganttPixelsPerDay: 28"));
    size_t knobs = 0;
    // Fewer knobs than the 55 stored keys: chartWidth, for one, is stored without having a slider.
    for (const KnobSection& s : layoutTunerSections()) knobs += s.knobs.size();
    EXPECT_EQ(knobs, 35u);
}

TEST(LayoutTunerPanel, ResetAndCopy) {
    TempSettings settings;
    LayoutTuner tuner;
    LayoutTunerPanel panel(&tuner);
    // A value without a slider, so the reset has to reach beyond the knobs on show.
    tuner.setValue(&LayoutConfig::chartWidth, 500);
    panel.copyTunedValues();
    EXPECT_TRUE(panel.justCopied());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), layoutTunerCopyText(tuner.config()));
    panel.resetToDefaults();
    EXPECT_EQ(tuner.config(), LayoutConfig::defaults());
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !panel.justCopied(); }, 10000));
}
