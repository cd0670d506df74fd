#pragma once

namespace varn::platform::android {

// The font scale of the system's display settings (Configuration.fontScale: 1 as designed, 1.3
// for "largest" on many devices). Android only; 1 when the system does not say.
double systemFontScale();

} // namespace varn::platform::android
