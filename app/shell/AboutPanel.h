#pragma once
// The About panel: a non-modal window with the app's icon, name, version and credits. The maker
// lines ("Created by" and a linked name, then the maker's linked handle) come from the build's
// configure settings, each left out when not set; the diagram-syntax credit follows one point
// smaller.

#include <QString>

class QWidget;

namespace tarlo {

struct AboutMaker {
    QString name{};      // empty: no maker line
    QString url{};       // the name's link; only an https address is linked
    QString handle{};    // the social handle, with or without its "@"; empty: no handle line
    QString handleURL{}; // the handle's link, as url
};

// The maker this build was configured with.
AboutMaker configuredMaker();

// The credits as rich text, built anew on every call.
QString aboutPanelCredits(const AboutMaker& maker);

// Shows the panel (one at a time; opening it again brings it forward).
QWidget* showAboutPanel(QWidget* parent);

} // namespace tarlo
