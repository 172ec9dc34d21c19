#pragma once

#include <cstdint>

namespace qf::exporter {

// Messages larger than this many bytes are not exported unless the settings
// (MaxMessageSize, --max-size) say otherwise.
inline constexpr std::int64_t ExportSizeLimit = 52428800;

}  // namespace qf::exporter
