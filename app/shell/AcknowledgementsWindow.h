#pragma once
// The open-source components Tarlo is built with: a list, and for the one chosen its version,
// author, licence (SPDX id) and source address.

#include <QMainWindow>

#include <vector>

namespace tarlo {

struct ThirdPartyLicense {
    const char* name;
    const char* version;
    const char* author;
    const char* license; // SPDX identifier or expression
    const char* url;
    const char* purpose;

    // The components, ordered by name without regard to case.
    static const std::vector<ThirdPartyLicense>& all();
};

class AcknowledgementsWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit AcknowledgementsWindow(QWidget* parent = nullptr);
};

} // namespace tarlo
