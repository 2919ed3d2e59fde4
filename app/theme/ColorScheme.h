#pragma once

namespace tarlo {

// The appearance a diagram is drawn in.
enum class ColorScheme { light, dark };

} // namespace tarlo
