#pragma once
// Image formats a diagram can be exported to, and their encoders. SVG and PDF are drawn as vectors
// (VectorWriter); the others are bitmaps encoded here.

#include <QByteArray>
#include <QImage>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

enum class OutputFormat { png, jpeg, tiff, heic, avif, svg, pdf };

// Every format, in the order png, jpeg, tiff, heic, avif, svg, pdf.
const std::vector<OutputFormat>& allOutputFormats();
// "png", "jpeg", "tiff", "heic", "avif", "svg", "pdf".
std::string_view formatName(OutputFormat format);
// The file extension ("jpg" for jpeg).
std::string_view fileExtension(OutputFormat format);
// Lossy formats are flattened on white and take the quality.
bool isLossy(OutputFormat format);
// SVG and PDF: drawn as shapes and text, so no pixel limit applies.
bool isVector(OutputFormat format);
// The widest and tallest image the format's encoder takes, in pixels.
int maxImageSide(OutputFormat format);
// The format for a name, compared lower-cased: png; jpg/jpeg; tif/tiff; heic/heif; avif; svg; pdf.
std::optional<OutputFormat> outputFormatNamed(std::string_view name);

// Encodes an image in a bitmap format; quality (0...1) applies to the lossy formats. Nothing when
// the encoder is missing or fails, or for a vector format; *reason then says why.
std::optional<QByteArray> encodeImage(const QImage& image, OutputFormat format, double quality,
                                      std::string* reason = nullptr);

// A copy composited onto opaque white; a null image for an empty one.
QImage flattenedOnWhite(const QImage& image);

// A file-name stem from a title: trimmed, each of / \ : ? % * | " < > made a hyphen, else "diagram".
std::string sanitizedFileName(std::string_view title);

} // namespace tarlo
