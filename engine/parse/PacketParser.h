#pragma once
// Reads the body of a "packet-beta" fence: fields as bit ranges («0-15: "Port"») or lengths
// («+8: "Flags"»), and a title.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct PacketParser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // Reads "bitsPerRow" and "showBits" under "packet:" in the body's leading "---" block.
    static void configure(PacketData& packet, const std::vector<std::string>& lines);
};

} // namespace tarlo
