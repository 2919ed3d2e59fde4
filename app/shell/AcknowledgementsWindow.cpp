#include "app/shell/AcknowledgementsWindow.h"

#include "app/shell/MenuModel.h"

#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>

#include <algorithm>

namespace tarlo {

// Versions are those of Debian 12, the platform this build links against.
const std::vector<ThirdPartyLicense>& ThirdPartyLicense::all() {
    // clang-format off
    static const std::vector<ThirdPartyLicense> list = [] {
        std::vector<ThirdPartyLicense> l = {
            {"Qt", "6.4", "The Qt Company and contributors", "LGPL-3.0-only", "https://code.qt.io/cgit/qt/qtbase.git", "Windows, drawing and images"},
            {"nlohmann/json", "3.11", "Niels Lohmann", "MIT", "https://github.com/nlohmann/json", "Reading and writing JSON"},
            {"PCRE2", "10.42", "Philip Hazel and contributors", "BSD-3-Clause WITH PCRE2-exception", "https://github.com/PCRE2Project/pcre2", "Regular expressions"},
            {"ICU", "72", "Unicode, Inc. and others", "Unicode-DFS-2016", "https://github.com/unicode-org/icu", "Unicode text handling"},
            {"HarfBuzz", "6.0", "HarfBuzz contributors", "MIT-Modern-Variant", "https://github.com/harfbuzz/harfbuzz", "Text shaping for layout"},
            {"FreeType", "2.12", "The FreeType Project", "FTL OR GPL-2.0-or-later", "https://gitlab.freedesktop.org/freetype/freetype", "Font measuring"},
            {"Fontconfig", "2.14", "Keith Packard and contributors", "HPND-sell-variant", "https://gitlab.freedesktop.org/fontconfig/fontconfig", "Finding fonts"},
            {"cmark-gfm", "0.29", "John MacFarlane, GitHub", "BSD-2-Clause", "https://github.com/github/cmark-gfm", "CommonMark Markdown parsing"},
            {"libvterm", "0.1.4", "Paul Evans", "MIT", "https://www.leonerd.org.uk/code/libvterm/", "Terminal screen emulation"},
            {"libheif", "1.15", "Dirk Farin, struktur AG", "LGPL-3.0-or-later", "https://github.com/strukturag/libheif", "HEIC images"},
            {"x265", "3.5", "MulticoreWare", "GPL-2.0-or-later", "https://bitbucket.org/multicoreware/x265_git", "HEIC encoding (through libheif)"},
            {"libavif", "0.11", "Joe Drago and contributors", "BSD-2-Clause", "https://github.com/AOMediaCodec/libavif", "AVIF images"},
            {"libaom", "3.6", "Alliance for Open Media", "BSD-2-Clause", "https://aomedia.googlesource.com/aom", "AVIF encoding"},
            {"Inter", "3.19", "Rasmus Andersson", "OFL-1.1", "https://github.com/rsms/inter", "Interface font"},
            {"DejaVu Sans Mono", "2.37", "DejaVu fonts team", "Bitstream-Vera", "https://github.com/dejavu-fonts/dejavu-fonts", "Code font"},
        };
        std::sort(l.begin(), l.end(), [](const ThirdPartyLicense& a, const ThirdPartyLicense& b) {
            return QString(a.name).compare(b.name, Qt::CaseInsensitive) < 0;
        });
        return l;
    }();
    // clang-format on
    return list;
}

AcknowledgementsWindow::AcknowledgementsWindow(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Acknowledgements");
    resize(820, 600);
    setMinimumSize(680, 480);
    MenuModel::install(this, nullptr);
    auto* split = new QSplitter(this);
    auto* list = new QListWidget(split);
    auto* detail = new QLabel("No package selected", split);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextBrowserInteraction);
    detail->setOpenExternalLinks(true);
    for (const ThirdPartyLicense& l : ThirdPartyLicense::all())
        list->addItem(QString("%1\n%2").arg(l.name, l.license));
    connect(list, &QListWidget::currentRowChanged, detail, [detail](int row) {
        const ThirdPartyLicense& l = ThirdPartyLicense::all().at(static_cast<size_t>(row));
        detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        detail->setText(QString("<h2>%1</h2><p>%2</p><table cellspacing=6>"
                                "<tr><td align=right>Version</td><td>%3</td></tr>"
                                "<tr><td align=right>Author</td><td>%4</td></tr>"
                                "<tr><td align=right>License</td><td>%5</td></tr>"
                                "<tr><td align=right>Source</td><td><a href=\"%6\">%6</a></td></tr></table>")
                            .arg(QString(l.name).toHtmlEscaped(), QString(l.purpose).toHtmlEscaped(),
                                 l.version, QString(l.author).toHtmlEscaped(), l.license, l.url));
    });
    split->setSizes({260, 560});
    setCentralWidget(split);
}

} // namespace tarlo
