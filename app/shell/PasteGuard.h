#pragma once
// Pasting nothing does nothing. With nothing on the clipboard (no owner on X11) the platform hands
// out data of no format at all, which Qt's rich and plain text editors read the first format of
// and crash on. An application-wide filter drops such a paste (the Paste keys, Shift+Insert among
// them, and a middle click's PRIMARY) before a text editor sees it; a paste with data goes on.

namespace tarlo {

// Installs the filter once; later calls do nothing.
void guardEmptyPastes();

// Whether the clipboard's data in that mode (a QClipboard::Mode) has any format to paste.
bool clipboardHoldsData(int mode);

} // namespace tarlo
