#pragma once
// The open-source components Tarlo is built with or loads: a list, and for the one chosen its
// version, author, licence (SPDX id), source address, use and full licence text. The list is
// made at build time from app/resources/acknowledgements.tsv and the installed packages.

#include <QMainWindow>

#include <vector>

namespace tarlo {

struct ThirdPartyLicense {
    const char* name;
    const char* version; // the Debian package's installed version
    const char* author;
    const char* license; // SPDX identifier or expression
    const char* url;
    const char* purpose;
    const char* packages; // the Debian packages it comes in, space-separated
    const char* text;     // the copyright file, then each common licence it cites

    // The components, ordered by name without regard to case.
    static const std::vector<ThirdPartyLicense>& all();
};

class AcknowledgementsWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit AcknowledgementsWindow(QWidget* parent = nullptr);
};

} // namespace tarlo
