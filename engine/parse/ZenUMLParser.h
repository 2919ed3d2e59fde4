#pragma once
// Reads the body of a "zenuml" fence as the sequence it writes: participants (with their
// annotators and aliases), messages as method calls («A.method(args)», «A->B: text»), creation,
// return values, and the fragments «if/else», «while», «for», «opt», «par», «try/catch/finally».
// Each statement becomes the sequence statement that draws it, so the sequence reader and
// drawing serve both languages.

#include <string>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct ZenUMLParser {
    // The body lines (header line included, no terminators): a sequence diagram; never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // The sequence statements the body comes to, each with the index of the body line it is
    // from; what cannot be read is reported.
    struct Translated {
        std::vector<std::string> lines;
        std::vector<size_t> from;
    };
    static Translated translate(const std::vector<std::string>& lines, LineReports* reports);
};

} // namespace tarlo
