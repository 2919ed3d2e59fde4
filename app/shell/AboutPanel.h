#pragma once
// The About panel: a non-modal window with the app's icon, name, version and credits. The maker
// line ("Created by" and a linked name) comes from the build's configure settings and is left
// out when none is set; the diagram-syntax credit follows one point smaller.

#include <QString>

class QWidget;

namespace tarlo {

struct AboutMaker {
    QString name; // empty: no maker line
    QString url;  // the name's link; only an https address is linked
};

// The maker this build was configured with.
AboutMaker configuredMaker();

// The credits as rich text, built anew on every call.
QString aboutPanelCredits(const AboutMaker& maker);

// Shows the panel (one at a time; opening it again brings it forward).
QWidget* showAboutPanel(QWidget* parent);

} // namespace tarlo
